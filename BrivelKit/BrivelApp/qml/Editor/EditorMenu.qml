import QtQuick
import QtQuick.Templates as T
import Brivel

// A drop-down menu of the editor: a surface card with a hairline edge, items stacked.
T.Menu {
    id: menu

    padding: 5
    implicitWidth: Math.max(220, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

    contentItem: ListView {
        implicitHeight: contentHeight
        implicitWidth: 220
        model: menu.contentModel
        interactive: false
        clip: true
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
