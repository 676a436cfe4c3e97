import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The card's secondary-click menu: open, rename, show in file manager, then move to trash.
T.Menu {
    id: menu

    signal openChosen()
    signal renameChosen()
    signal revealChosen()
    signal trashChosen()

    padding: 5
    implicitWidth: Math.max(200, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

    contentItem: ListView {
        implicitHeight: contentHeight
        implicitWidth: 200
        model: menu.contentModel
        interactive: false
        clip: true
        currentIndex: menu.currentIndex
    }
    background: Rectangle {
        implicitWidth: 200
        radius: 8
        color: Theme.light.surface
        border.width: 1
        border.color: Theme.light.line
    }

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
    T.MenuSeparator {
        contentItem: Rectangle { implicitHeight: 1; color: Theme.light.line }
        topPadding: 4
        bottomPadding: 4
    }
    LibraryMenuItem {
        destructive: true
        text: BrivelL10n.tr("library.moveToTrash", BrivelL10n.language)
        onTriggered: menu.trashChosen()
    }
}
