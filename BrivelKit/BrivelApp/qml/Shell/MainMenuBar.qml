import QtQuick
import QtQuick.Templates as T
import Brivel

// The main window's menu bar: the application menu (About, Settings, Quit), Edit and Window.
// Edit commands go to the focused text field; Close hides the main window (the application stays
// in the tray). Every title is in the interface language.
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
        title: BrivelL10n.tr("menu.edit", BrivelL10n.language)
        T.Action { text: BrivelL10n.tr("menu.undo", BrivelL10n.language); shortcut: "Ctrl+Z"; onTriggered: { const e = bar.focusedEditor(); if (e) e.undo() } }
        T.Action { text: BrivelL10n.tr("menu.redo", BrivelL10n.language); shortcut: "Ctrl+Shift+Z"; onTriggered: { const e = bar.focusedEditor(); if (e) e.redo() } }
        MainMenuSeparator {}
        T.Action { text: BrivelL10n.tr("menu.cut", BrivelL10n.language); shortcut: "Ctrl+X"; onTriggered: { const e = bar.focusedEditor(); if (e) e.cut() } }
        T.Action { text: BrivelL10n.tr("menu.copy", BrivelL10n.language); shortcut: "Ctrl+C"; onTriggered: { const e = bar.focusedEditor(); if (e) e.copy() } }
        T.Action { text: BrivelL10n.tr("menu.paste", BrivelL10n.language); shortcut: "Ctrl+V"; onTriggered: { const e = bar.focusedEditor(); if (e) e.paste() } }
        T.Action { text: BrivelL10n.tr("menu.selectAll", BrivelL10n.language); shortcut: "Ctrl+A"; onTriggered: { const e = bar.focusedEditor(); if (e) e.selectAll() } }
    }
    MainMenu {
        title: BrivelL10n.tr("menu.window", BrivelL10n.language)
        T.Action { text: BrivelL10n.tr("menu.close", BrivelL10n.language); shortcut: "Ctrl+W"; onTriggered: bar.window.hide() }
        T.Action { text: BrivelL10n.tr("menu.minimize", BrivelL10n.language); shortcut: "Ctrl+M"; onTriggered: bar.window.showMinimized() }
        T.Action {
            text: BrivelL10n.tr("menu.zoom", BrivelL10n.language)
            onTriggered: bar.window.visibility === Window.Maximized ? bar.window.showNormal() : bar.window.showMaximized()
        }
    }
}
