import QtQuick
import QtQuick.Layouts
import Brivel

// A settings line: the title with an optional value line under it, and the caller's control at the
// trailing end, at the control's own size. At least 40 points high.
//     BrivelSettingRow { title: ...; value: folderPath; BrivelButton { ... } }
Item {
    id: row

    property string title: ""
    // Shown under the title only when set; one line, shortened in the middle when too long.
    property var value: undefined
    default property alias control: controlHolder.data

    readonly property bool hasValue: value !== undefined && value !== null

    implicitWidth: layout.implicitWidth
    implicitHeight: Math.max(40, layout.implicitHeight)
    Layout.fillWidth: true

    RowLayout {
        id: layout
        anchors.fill: parent
        spacing: Theme.spacing.row

        ColumnLayout {
            spacing: Theme.spacing.xs
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: Math.max(titleText.implicitWidth, valueText.visible ? valueText.implicitWidth : 0)

            BrivelText {
                id: titleText
                objectName: "title"
                Layout.fillWidth: true
                text: row.title
                size: 13
                weight: Font.Medium
                elide: Text.ElideRight
            }
            BrivelText {
                id: valueText
                objectName: "value"
                Layout.fillWidth: true
                visible: row.hasValue
                text: row.hasValue ? String(row.value) : ""
                size: 12
                color: Theme.light.textSecondary
                elide: Text.ElideMiddle
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: Theme.spacing.row
            Layout.preferredWidth: Theme.spacing.row
        }
        Item {
            id: controlHolder
            objectName: "control"
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            Layout.preferredWidth: implicitWidth
            Layout.preferredHeight: implicitHeight
        }
    }
}
