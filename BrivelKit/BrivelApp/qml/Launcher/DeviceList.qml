import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// A divider and a list of rows ({id or index, title, selected}); six rows show without scrolling.
ColumnLayout {
    id: list

    property var rows: []
    signal chosen(var id)

    Layout.fillWidth: true
    spacing: 0

    AccordionDivider {}
    ListView {
        id: view
        objectName: "deviceList"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(192, 32 * list.rows.length)
        clip: true
        spacing: 2
        model: list.rows
        boundsBehavior: Flickable.StopAtBounds
        interactive: list.rows.length > 6
        T.ScrollBar.vertical: BrivelScrollBar {
            visible: list.rows.length > 6  // six rows show without scrolling
        }
        BrivelFocusReveal { flickable: view }
        delegate: AccordionRow {
            required property var modelData
            required property int index
            width: ListView.view.width
            title: modelData.title
            selected: modelData.selected
            onClicked: list.chosen(modelData.id !== undefined ? modelData.id : index)
        }
    }
}
