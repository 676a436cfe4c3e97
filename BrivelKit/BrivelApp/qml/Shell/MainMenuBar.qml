import QtQuick
import QtQuick.Templates as T
import Brivel

// The main window's menu bar: the application menu (About, Settings, Quit), Edit and Window.
// Edit commands go to the focused text field; Close hides the main window (the application stays
// in the tray). Titles are looked up once, when the window is built.
T.MenuBar {
    id: bar

    required property MainWindowModel model
    required property var window

    function focusedEditor() {
        const item = bar.window.activeFocusItem
        return item && typeof item.selectAll === "function" ? item : null
    }

    implicitWidth: contentItem.implicitWidth
    implicitHeight: 28
    Accessible.role: Accessible.MenuBar

    delegate: T.MenuBarItem {
        id: barItem
        hoverEnabled: true
        padding: 6
        leftPadding: 10
        rightPadding: 10
        implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
        implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding
        contentItem: BrivelText {
            text: barItem.text
            size: 13
            color: barItem.highlighted ? Theme.light.accentDark : Theme.light.textPrimary
        }
        background: Rectangle {
            radius: 5
            color: barItem.highlighted ? Theme.light.accentSoft : "transparent"
        }
    }
    contentItem: Row {
        spacing: 2
        leftPadding: 6
        Repeater { model: bar.contentModel }
    }
    background: Rectangle {
        color: Theme.light.sidebar
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Theme.light.line
        }
    }

    MainMenu {
        title: "Brivel"
        T.Action {
            text: BrivelL10n.tr("about.appMenu", BrivelL10n.language)
            onTriggered: bar.model.showAbout()
        }
        MainMenuSeparator {}
        T.Action {
            text: BrivelL10n.tr("settings.menu", BrivelL10n.language)
            shortcut: "Ctrl+,"
            onTriggered: bar.model.showSettings()
        }
        MainMenuSeparator {}
        T.Action {
            text: BrivelL10n.tr("launcher.quit", BrivelL10n.language)
            shortcut: "Ctrl+Q"
            onTriggered: bar.model.requestQuit()
        }
    }
    MainMenu {
        title: "Edit"
        T.Action { text: "Undo"; shortcut: "Ctrl+Z"; onTriggered: { const e = bar.focusedEditor(); if (e) e.undo() } }
        T.Action { text: "Redo"; shortcut: "Ctrl+Shift+Z"; onTriggered: { const e = bar.focusedEditor(); if (e) e.redo() } }
        MainMenuSeparator {}
        T.Action { text: "Cut"; shortcut: "Ctrl+X"; onTriggered: { const e = bar.focusedEditor(); if (e) e.cut() } }
        T.Action { text: "Copy"; shortcut: "Ctrl+C"; onTriggered: { const e = bar.focusedEditor(); if (e) e.copy() } }
        T.Action { text: "Paste"; shortcut: "Ctrl+V"; onTriggered: { const e = bar.focusedEditor(); if (e) e.paste() } }
        T.Action { text: "Select All"; shortcut: "Ctrl+A"; onTriggered: { const e = bar.focusedEditor(); if (e) e.selectAll() } }
    }
    MainMenu {
        title: "Window"
        T.Action { text: "Close"; shortcut: "Ctrl+W"; onTriggered: bar.window.hide() }
        T.Action { text: "Minimize"; shortcut: "Ctrl+M"; onTriggered: bar.window.showMinimized() }
        T.Action {
            text: "Zoom"
            onTriggered: bar.window.visibility === Window.Maximized ? bar.window.showNormal() : bar.window.showMaximized()
        }
    }
}
