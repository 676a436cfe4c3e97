import QtQuick
import QtQuick.Templates as T
import Brivel

// One row of the drawing-tools menu: symbol, title and a checkmark on the tool that is on.
T.AbstractButton {
    id: row

    property string title: ""
    property string symbol: ""
    property bool selected: false

    implicitHeight: 30
    implicitWidth: label.implicitWidth + 72
    hoverEnabled: true
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.MenuItem
    Accessible.name: title
    Accessible.checked: selected
    Accessible.onPressAction: row.clicked()

    background: Rectangle {
        radius: 7
        color: row.selected ? Theme.color("#F43F5E") : (row.hovered ? Qt.rgba(1, 1, 1, 0.12) : "transparent")
    }
    contentItem: Item {
        BrivelSymbol {
            id: icon
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            name: row.symbol
            size: 14
            weight: Font.DemiBold
            color: Qt.rgba(1, 1, 1, 0.92)
        }
        BrivelText {
            id: label
            anchors.left: icon.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: row.title
            size: 13
            color: Qt.rgba(1, 1, 1, 0.92)
            elide: Text.ElideRight
        }
    }
}
