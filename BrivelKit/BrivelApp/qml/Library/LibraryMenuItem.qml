import QtQuick
import QtQuick.Templates as T
import Brivel

// One item of the library's menus; `destructive` draws it in the danger colour, a disabled item
// is muted text that cannot be chosen.
T.MenuItem {
    id: item

    property bool destructive: false

    hoverEnabled: true
    implicitWidth: label.implicitWidth + 24
    implicitHeight: 28
    Accessible.name: text
    // A menu item has no press action of its own on the accessibility bus: choosing it there does
    // what a click does (the menu closes and the item is triggered).
    Accessible.onPressAction: if (item.enabled) item.clicked()

    contentItem: BrivelText {
        id: label
        leftPadding: 12
        rightPadding: 12
        text: item.text
        size: 13
        elide: Text.ElideRight
        color: !item.enabled ? Theme.light.textMuted
             : item.highlighted ? "white" : (item.destructive ? Theme.light.danger : Theme.light.textPrimary)
    }
    background: Rectangle {
        radius: 5
        color: item.enabled && item.highlighted ? (item.destructive ? Theme.light.danger : Theme.accent) : "transparent"
    }
}
