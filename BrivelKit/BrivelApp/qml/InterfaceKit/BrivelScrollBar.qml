import QtQuick
import QtQuick.Templates as T
import Brivel

// A slim overlay scroll bar, shown whenever the content is taller than its view.
T.ScrollBar {
    id: bar

    policy: size < 1 ? T.ScrollBar.AlwaysOn : T.ScrollBar.AlwaysOff
    // The template draws and offers the bar whatever its policy: hidden, it is neither drawn over
    // a view that does not scroll nor read out as a scroll bar.
    visible: size < 1
    padding: 2
    minimumSize: 0.08
    implicitWidth: 10
    implicitHeight: 10
    hoverEnabled: true

    contentItem: Rectangle {
        implicitWidth: bar.hovered || bar.pressed ? 7 : 5
        radius: width / 2
        color: Theme.opacity(Theme.light.textMuted, bar.pressed ? 0.6 : 0.38)
    }
}
