import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// One item of the main menu: its title, and its key at the trailing end.
T.MenuItem {
    id: item

    property string shortcutText: ""

    objectName: "menuItem-" + text
    hoverEnabled: true
    implicitWidth: row.implicitWidth + 24
    implicitHeight: 28
    Accessible.name: text
    // A menu item has no press action of its own on the accessibility bus: choosing it there does
    // what a click does (the menu closes and the item is triggered).
    Accessible.onPressAction: if (item.enabled) item.clicked()

    contentItem: RowLayout {
        id: row
        spacing: Theme.spacing.md
        BrivelText {
            Layout.fillWidth: true
            leftPadding: 12
            text: item.text
            size: 13
            color: !item.enabled ? Theme.light.textMuted : (item.highlighted ? "white" : Theme.light.textPrimary)
        }
        BrivelText {
            rightPadding: 12
            visible: item.shortcutText !== ""
            text: item.shortcutText
            size: 12
            color: item.highlighted ? "white" : Theme.light.textMuted
        }
    }
    background: Rectangle {
        radius: 5
        color: item.highlighted ? Theme.accent : "transparent"
    }
}
