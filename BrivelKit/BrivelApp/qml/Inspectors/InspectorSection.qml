import QtQuick
import QtQuick.Layouts
import Brivel

// The frame of an inspector section: a column aligned to the leading edge, opened by the section
// header, with the kit's small spacing between rows and above and below. Rows are its children.
Item {
    id: section

    property string title: ""
    property string icon: ""
    default property alias rows: column.data

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight + 2 * Theme.spacing.sm

    ColumnLayout {
        id: column
        y: Theme.spacing.sm
        width: section.width
        spacing: Theme.spacing.sm

        SectionHeader {
            objectName: "sectionHeader"
            title: section.title
            icon: section.icon
        }
    }
}
