import QtQuick
import QtQuick.Templates as T
import Brivel

// The frame of the library's pop-up menus: a white rounded panel with a thin border holding
// LibraryMenuItem rows, as wide as its widest row (at most 420).
T.Menu {
    id: menu

    padding: 5
    implicitWidth: Math.max(200, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

    contentItem: ListView {
        implicitHeight: contentHeight
        // As wide as the widest row, within bounds; longer rows are elided.
        implicitWidth: {
            let widest = 200
            for (let i = 0; i < menu.count; ++i) {
                const row = menu.itemAt(i)
                if (row && row.visible) widest = Math.max(widest, row.implicitWidth)
            }
            return Math.min(widest, 420)
        }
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
}
