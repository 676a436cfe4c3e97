import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// A divider and a list of rows ({id or index, title, selected}); six rows show without scrolling.
ColumnLayout {
    id: list

    required property LauncherPanelModel model
    property var rows: []
    signal chosen(var id)

    Layout.fillWidth: true
    spacing: 0

    AccordionDivider {}
    ListView {
        id: view
        objectName: "deviceList"
        Layout.fillWidth: true
        Layout.preferredHeight: list.model.deviceListHeight(list.rows.length)
        clip: true
        spacing: 2
        model: list.rows
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentHeight > height + 0.5  // six rows show without scrolling
        T.ScrollBar.vertical: BrivelScrollBar {
            visible: view.interactive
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
