import QtQuick
import QtQuick.Templates as T
import Brivel

// A drop-down of the main menu bar.
T.Menu {
    id: menu

    padding: 5
    // A click on its own title closes it through the bar (a press there closing it first would
    // have the click open it again).
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent
    implicitWidth: Math.max(220, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

    delegate: MainMenuEntry {
        shortcutText: action && typeof action.shortcut === "string" ? action.shortcut : ""
    }
    contentItem: ListView {
        implicitHeight: contentHeight
        implicitWidth: 220
        model: menu.contentModel
        interactive: false
        currentIndex: menu.currentIndex
    }
    background: Rectangle {
        implicitWidth: 220
        radius: 8
        color: Theme.light.surface
        border.width: 1
        border.color: Theme.light.line
    }
}
