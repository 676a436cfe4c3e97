import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// One item of an editor menu: a symbol and a title, with an optional help text on hover.
T.MenuItem {
    id: item

    property string symbol: ""
    property string toolTip: ""

    hoverEnabled: true
    implicitWidth: row.implicitWidth + 24
    implicitHeight: 30
    opacity: enabled ? 1 : 0.4
    Accessible.name: text
    // A menu item has no press action of its own on the accessibility bus: choosing it there does
    // what a click does (the menu closes and the item is triggered).
    Accessible.onPressAction: if (item.enabled) item.clicked()

    contentItem: RowLayout {
        id: row
        spacing: 8
        BrivelSymbol {
            Layout.leftMargin: 12
            visible: item.symbol !== ""
            name: item.symbol
            size: 14
            color: item.highlighted ? "white" : Theme.light.textPrimary
        }
        BrivelText {
            Layout.fillWidth: true
            Layout.rightMargin: 12
            text: item.text
            size: 13
            color: item.highlighted ? "white" : Theme.light.textPrimary
        }
    }
    background: Rectangle {
        radius: 5
        color: item.highlighted && item.enabled ? Theme.accent : "transparent"
    }
    BrivelToolTip {
        text: item.toolTip
        visible: item.toolTip !== "" && item.hovered
    }
}
