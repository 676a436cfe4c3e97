import QtQuick
import QtQuick.Templates as T
import Brivel

// One row of the camera background picker: a title and, when chosen, a checkmark.
BrivelAbstractButton {
    id: row

    property string title: ""
    property bool selected: false

    implicitHeight: label.implicitHeight + 18
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    accessibleRole: Accessible.RadioButton
    Accessible.name: title
    accessibleChecked: selected

    background: Rectangle {
        radius: 10
        color: row.hovered ? Theme.light.accentSoft : Theme.light.surface
    }
    contentItem: Item {
        BrivelText {
            id: label
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.right: check.left
            anchors.verticalCenter: parent.verticalCenter
            text: row.title
            size: 13
            weight: Font.Medium
            color: Theme.light.textPrimary
            elide: Text.ElideRight
        }
        BrivelSymbol {
            id: check
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            visible: row.selected
            name: "checkmark"
            size: 12
            weight: Font.Bold
            color: Theme.light.accent
        }
    }
}
