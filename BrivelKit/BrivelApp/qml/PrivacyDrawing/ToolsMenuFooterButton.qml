import QtQuick
import QtQuick.Templates as T
import Brivel

// Undo or Clear at the foot of the drawing-tools menu: a symbol and its text on a soft fill.
BrivelAbstractButton {
    id: button

    property string symbol: ""

    implicitHeight: 30
    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    activeFocusOnTab: true
    Accessible.role: Accessible.Button
    Accessible.name: text

    background: Rectangle {
        radius: 8
        color: Theme.light.controlFill
        border.width: button.activeFocus ? 2 : 0
        border.color: Theme.light.accent
    }
    contentItem: Item {
        Row {
            anchors.centerIn: parent
            spacing: 6
            BrivelSymbol {
                anchors.verticalCenter: parent.verticalCenter
                name: button.symbol
                size: 12
                weight: Font.Medium
                color: Theme.light.textPrimary
            }
            BrivelText {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                size: 12
                weight: Font.Medium
                color: Theme.light.textPrimary
            }
        }
    }
}
