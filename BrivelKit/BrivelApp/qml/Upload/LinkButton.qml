import QtQuick
import Brivel

// A link that opens `url` in the browser: a plain text button, reachable with the keyboard.
BrivelButton {
    id: link

    property url url
    property color linkColor: Theme.light.textSecondary
    property real fontSize: 13

    accessibleRole: Accessible.Link
    style: BrivelButtonStyle {
        fontSize: link.fontSize
        fontWeight: Font.Normal
        labelColor: link.linkColor
        labelHoverColor: Theme.light.accentDark
        keepsLabelWidth: true
    }
    onClicked: Qt.openUrlExternally(link.url)
}
