import QtQuick
import Brivel

// The card's secondary-click menu: open, rename, show in file manager, then move to trash.
LibraryMenu {
    id: menu

    signal openChosen()
    signal renameChosen()
    signal revealChosen()
    signal trashChosen()

    LibraryMenuItem {
        text: BrivelL10n.tr("library.openInEditor", BrivelL10n.language)
        onTriggered: menu.openChosen()
    }
    LibraryMenuItem {
        text: BrivelL10n.tr("library.rename", BrivelL10n.language)
        onTriggered: menu.renameChosen()
    }
    LibraryMenuItem {
        text: BrivelL10n.tr("library.showInFinder", BrivelL10n.language)
        onTriggered: menu.revealChosen()
    }
    LibraryMenuSeparator {}
    LibraryMenuItem {
        destructive: true
        text: BrivelL10n.tr("library.moveToTrash", BrivelL10n.language)
        onTriggered: menu.trashChosen()
    }
}
