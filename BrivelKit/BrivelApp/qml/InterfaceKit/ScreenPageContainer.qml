import QtQuick
import QtQuick.Layouts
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
    BrivelFocusReveal { flickable: flickable }
}
