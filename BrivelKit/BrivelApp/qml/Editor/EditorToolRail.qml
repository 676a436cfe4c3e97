import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The strip of tools at the editor's left edge: one 48-point button per tool the project offers;
// a click selects the tool (its panel opens) or, on the selected tool, clears the selection.
Rectangle {
    id: rail

    required property EditorWindowModel editorWindow
    readonly property int buttonSize: 48

    implicitWidth: 56
    color: Theme.light.sidebar
    Accessible.role: Accessible.ToolBar
    Accessible.name: BrivelL10n.tr("editor.toolRail", BrivelL10n.language)

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: Theme.spacing.md
        spacing: Theme.spacing.sm

        Repeater {
            model: rail.editorWindow.availableTools
            delegate: BrivelAbstractButton {
                id: button
                required property var modelData
                readonly property bool isSelected: rail.editorWindow.selectedTool === modelData.id
                readonly property string title: BrivelL10n.tr(modelData.titleKey, BrivelL10n.language)
                readonly property color tint: isSelected || hovered ? Theme.accent : Theme.light.textMuted

                objectName: "tool_" + modelData.id
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: rail.buttonSize
                implicitHeight: rail.buttonSize
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                checkable: false
                scale: pressed ? 0.96 : 1
                Accessible.role: Accessible.Button
                Accessible.name: title
                Accessible.checkable: true
                accessibleChecked: isSelected
                onClicked: rail.editorWindow.toggleTool(modelData.id)

                contentItem: ColumnLayout {
                    spacing: 4
                    BrivelSymbol {
                        Layout.alignment: Qt.AlignHCenter
                        name: button.modelData.icon
                        size: 16
                        weight: Font.Medium
                        color: button.tint
                    }
                    BrivelText {
                        Layout.alignment: Qt.AlignHCenter
                        Layout.maximumWidth: rail.buttonSize - 4
                        text: button.title
                        size: 9
                        weight: Font.Medium
                        color: button.tint
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 7
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
                background: Rectangle {
                    radius: Theme.radius.control
                    color: button.isSelected ? Theme.light.accentSoft
                           : button.hovered ? Theme.opacity(Theme.light.accentSoft, 0.55) : "transparent"
                    border.width: button.visualFocus ? 2 : 0
                    border.color: Theme.opacity(Theme.accent, 0.5)
                }
                BrivelCursorModifier {}
                BrivelToolTip {
                    text: button.title
                    visible: button.hovered
                }
            }
        }
        Item { Layout.fillHeight: true }
    }
    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Theme.light.line
    }
}
