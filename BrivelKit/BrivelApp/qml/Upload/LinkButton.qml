import QtQuick
import Brivel

// A link that opens `url` in the browser: a plain text button, reachable with the keyboard.
BrivelButton {
    id: link

    property url url

    Accessible.role: Accessible.Link
    style: BrivelButtonStyle {
        fontSize: 13
        fontWeight: Font.Normal
        labelColor: Theme.light.textSecondary
        labelHoverColor: Theme.light.accentDark
        keepsLabelWidth: true
    }
    onClicked: Qt.openUrlExternally(link.url)
}
