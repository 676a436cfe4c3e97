import QtQuick
import Brivel

// Undo and Clear on the drawing toolbar: a symbol in a 28 by 28 square, faded while disabled.
ToolbarButton {
    id: button

    property string symbol: ""

    width: 28
    height: 28
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    opacity: enabled ? 1 : 0.35

    contentItem: Item {
        BrivelSymbol {
            anchors.centerIn: parent
            name: button.symbol
            size: 13
            weight: Font.DemiBold
            color: Qt.rgba(1, 1, 1, 0.92)
        }
    }
}
