import QtQuick
import QtQuick.Templates as T
import Brivel

// A small text link at the foot of a menu, underlined under the pointer.
BrivelAbstractButton {
    id: link

    property string title: ""
    property string help: ""

    implicitWidth: label.implicitWidth + 12
    implicitHeight: 24
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    accessibleRole: Accessible.Link
    Accessible.name: title
    BrivelToolTip {
        text: link.help
        visible: link.hovered && text !== ""
    }
    contentItem: BrivelText {
        id: label
        leftPadding: 6
        rightPadding: 6
        text: link.title
        size: 11
        color: Theme.light.textMuted
        font.underline: link.hovered || link.activeFocus
    }
}
