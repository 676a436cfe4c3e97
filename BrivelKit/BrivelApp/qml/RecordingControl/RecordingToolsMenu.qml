import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The drawing-tools menu over the pill: the six tools (the one on is marked; choosing it again
// turns it off) and the picking of interface elements to blur.
Item {
    id: root

    required property CameraPreviewWindowController controller
    readonly property string language: BrivelL10n.language
    readonly property var tools: [
        { key: "tools.pen", symbol: "pencil.tip" },
        { key: "tools.marker", symbol: "highlighter" },
        { key: "tools.arrow", symbol: "arrow.up.right" },
        { key: "tools.rectangle", symbol: "rectangle" },
        { key: "tools.laser", symbol: "cursorarrow.rays" },
        { key: "tools.blurArea", symbol: "eye.slash" }
    ]

    implicitWidth: Math.max(240, Math.ceil(column.implicitWidth) + 16)
    implicitHeight: column.implicitHeight + 16

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Theme.opacity(Theme.color("#191919"), 0.94)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.1)
    }

    ColumnLayout {
        id: column
        x: 8
        y: 8
        width: root.width - 16
        spacing: 2

        Repeater {
            model: root.tools
            delegate: ToolsMenuRow {
                required property var modelData
                required property int index
                Layout.fillWidth: true
                objectName: "toolsMenu_" + modelData.key
                title: BrivelL10n.tr(modelData.key, root.language)
                symbol: modelData.symbol
                selected: root.controller.activeToolIndex === index
                onClicked: root.controller.selectTool(index)
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            implicitHeight: 1
            color: Qt.rgba(1, 1, 1, 0.12)
        }
        ToolsMenuRow {
            objectName: "toolsMenuPickElements"
            Layout.fillWidth: true
            title: BrivelL10n.tr("tools.pickElements", root.language)
                   + (root.controller.privateElementCount > 0 ? " (" + root.controller.privateElementCount + ")" : "")
            symbol: "eye.slash"
            onClicked: root.controller.pickElements()
        }
    }
}
