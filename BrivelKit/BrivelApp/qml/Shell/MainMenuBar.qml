import QtQuick
import QtQuick.Templates as T
import Brivel

// The main window's menu bar: the application menu (About, Settings, Quit), Edit and Window.
// It is the one owner of the window's keyboard shortcuts: every key with a modifier that acts on
// the whole window is an action here, and no other item of the window declares a shortcut (the
// editor's plain keys, S, Delete and Space, are handled where they reach the editor after the
// focused control had its turn). Edit commands act on the focused text field (the one that had
// the focus before a menu opened, when chosen with the pointer); without one, Undo and Redo act
// on the open editor's edit. Close hides the main window (the application stays in the tray).
// Every title is in the interface language.
T.MenuBar {
    id: bar

    required property MainWindowModel model
    required property var window

    // Ctrl+F on the library: the window hands it to the library's search field.
    signal findRequested()

    // The window's focused item outside this bar and its menus: what the Edit commands act on.
    property Item responder: null
    readonly property Item textTarget: responder && typeof responder.selectAll === "function"
                                       && typeof responder.undo === "function" ? responder : null
    readonly property QtObject editTarget: bar.model.isEditorScreen ? bar.model.editorViewModel : null

    function inMenu(item) {
        for (let p = item; p; p = p.parent) {
            if (p === bar) return true
            for (let i = 0; i < bar.count; ++i) {
                const menu = bar.menuAt(i)
                if (menu && menu.contentItem && (p === menu.contentItem || p === menu.contentItem.parent))
                    return true
            }
        }
        return false
    }
    // A text field loses its selection with the focus when a menu opens: the selection is taken
    // as the menu opens and given back before Cut or Copy acts.
    property int selectionStart: 0
    property int selectionEnd: 0
    // The focused item when a menu opened, which has the focus back when it closes.
    property Item focusBeforeMenu: null
    function menuOpening() {
        bar.focusBeforeMenu = bar.responder
        bar.rememberSelection()
    }
    function menuClosed() {
        if (bar.focusBeforeMenu && bar.focusBeforeMenu.visible) bar.focusBeforeMenu.forceActiveFocus()
        bar.focusBeforeMenu = null
    }
    function rememberSelection() {
        if (!bar.textTarget) return
        bar.selectionStart = bar.textTarget.selectionStart
        bar.selectionEnd = bar.textTarget.selectionEnd
    }
    function onSelection(command) {
        const field = bar.textTarget
        if (!field) return
        if (!field.activeFocus && bar.selectionEnd > bar.selectionStart)
            field.select(bar.selectionStart, bar.selectionEnd)
        command(field)
    }
    function undo() {
        if (bar.textTarget) bar.textTarget.undo()
        else if (bar.editTarget) bar.editTarget.undo()
    }
    function redo() {
        if (bar.textTarget) bar.textTarget.redo()
        else if (bar.editTarget) bar.editTarget.redo()
    }

    Connections {
        target: bar.window
        function onActiveFocusItemChanged() {
            const item = bar.window.activeFocusItem
            if (!bar.inMenu(item)) bar.responder = item
        }
    }

    implicitWidth: contentItem.implicitWidth
    implicitHeight: 28
    Accessible.role: Accessible.MenuBar

    delegate: T.MenuBarItem {
        id: barItem
        objectName: "menu-" + text
        // Not while its own menu is open: the bar forgets an open menu that closes under a
        // hovered title (Escape), and its next click would only close it again, opening nothing.
        hoverEnabled: !(barItem.menu && barItem.menu.visible)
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
        onAboutToShow: bar.menuOpening()
        onClosed: bar.menuClosed()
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
        onAboutToShow: bar.menuOpening()
        onClosed: bar.menuClosed()
        T.Action {
            text: BrivelL10n.tr("menu.undo", BrivelL10n.language)
            shortcut: "Ctrl+Z"
            enabled: bar.textTarget ? bar.textTarget.canUndo : (bar.editTarget !== null && bar.editTarget.canUndo)
            onTriggered: bar.undo()
        }
        T.Action {
            text: BrivelL10n.tr("menu.redo", BrivelL10n.language)
            shortcut: "Ctrl+Shift+Z"
            enabled: bar.textTarget ? bar.textTarget.canRedo : (bar.editTarget !== null && bar.editTarget.canRedo)
            onTriggered: bar.redo()
        }
        MainMenuSeparator {}
        T.Action {
            text: BrivelL10n.tr("menu.cut", BrivelL10n.language)
            shortcut: "Ctrl+X"
            enabled: bar.textTarget !== null
            onTriggered: bar.onSelection(field => field.cut())
        }
        T.Action {
            text: BrivelL10n.tr("menu.copy", BrivelL10n.language)
            shortcut: "Ctrl+C"
            enabled: bar.textTarget !== null
            onTriggered: bar.onSelection(field => field.copy())
        }
        T.Action { text: BrivelL10n.tr("menu.paste", BrivelL10n.language); shortcut: "Ctrl+V"; enabled: bar.textTarget !== null; onTriggered: bar.textTarget.paste() }
        T.Action {
            text: BrivelL10n.tr("menu.selectAll", BrivelL10n.language)
            shortcut: "Ctrl+A"
            enabled: bar.textTarget !== null
            onTriggered: bar.textTarget.selectAll()
        }
    }
    // Shortcuts of the window that no menu shows.
    Shortcut {
        sequence: StandardKey.Find
        enabled: bar.model.screenIdentity === "library"
        onActivated: bar.findRequested()
    }
    MainMenu {
        title: BrivelL10n.tr("menu.window", BrivelL10n.language)
        onAboutToShow: bar.menuOpening()
        onClosed: bar.menuClosed()
        T.Action { text: BrivelL10n.tr("menu.close", BrivelL10n.language); shortcut: "Ctrl+W"; onTriggered: bar.window.hide() }
        T.Action { text: BrivelL10n.tr("menu.minimize", BrivelL10n.language); shortcut: "Ctrl+M"; onTriggered: bar.window.showMinimized() }
        T.Action {
            text: BrivelL10n.tr("menu.zoom", BrivelL10n.language)
            onTriggered: bar.window.visibility === Window.Maximized ? bar.window.showNormal() : bar.window.showMaximized()
        }
    }
}
