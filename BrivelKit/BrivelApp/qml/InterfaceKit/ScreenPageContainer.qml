import QtQuick
import QtQuick.Layouts
import QtQuick.Window
import QtQuick.Templates as T
import Brivel

// A full-page screen: a title and the page's sections in a column at most 640 wide at the leading
// side, 32 points from every edge, scrolling vertically over the theme's background.
//     ScreenPageContainer { title: ...; ScreenSectionCard { ... } ScreenSectionCard { ... } }
Item {
    id: page

    property string title: ""
    default property alias content: sections.data

    Rectangle {
        anchors.fill: parent
        color: Theme.light.background
    }

    Flickable {
        id: flickable
        objectName: "scrollArea"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 2 * Theme.spacing.lg
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // A control of the page that takes the focus (Tab, Shift+Tab) scrolls into view with a
        // margin, so the focus never rests where the user cannot see it.
        readonly property Item focusedItem: page.Window.activeFocusItem
        onFocusedItemChanged: reveal(focusedItem)
        function reveal(item) {
            let ancestor = item
            while (ancestor && ancestor !== flickable.contentItem) ancestor = ancestor.parent
            if (!ancestor) return
            const margin = Theme.spacing.md
            const top = item.mapToItem(flickable.contentItem, 0, 0).y
            const maximum = Math.max(0, flickable.contentHeight - flickable.height)
            if (top - margin < flickable.contentY)
                flickable.contentY = Math.max(0, top - margin)
            else if (top + item.height + margin > flickable.contentY + flickable.height)
                flickable.contentY = Math.min(maximum, top + item.height + margin - flickable.height)
        }

        ColumnLayout {
            id: column
            objectName: "pageColumn"
            x: Theme.spacing.lg
            y: Theme.spacing.lg
            width: Math.max(0, Math.min(640, flickable.width - 2 * Theme.spacing.lg))
            spacing: Theme.spacing.lg

            BrivelText {
                objectName: "pageTitle"
                text: page.title
                size: 24
                weight: Font.DemiBold
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            ColumnLayout {
                id: sections
                objectName: "sections"
                spacing: Theme.spacing.md
                Layout.fillWidth: true
            }
        }

        T.ScrollBar.vertical: BrivelScrollBar {}
    }
}
