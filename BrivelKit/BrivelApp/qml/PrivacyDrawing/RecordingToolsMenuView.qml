import QtQuick
import QtQuick.Layouts
import Brivel

// The drawing-tools menu over the recording pill: the blur tool with its count, the five drawing
// tools with their letters, Undo and Clear once there is something to act on, the hot-key hint
// and the note that the marks are burned into the video. Tab, Up and Down move between the
// controls, Space or Return chooses, Escape closes.
Item {
    id: root

    required property RecordingToolsMenuModel menu
    readonly property string language: BrivelL10n.language

    function moveFocus(forward) {
        const current = Window.activeFocusItem
        const next = current ? current.nextItemInFocusChain(forward) : null
        if (next)
            next.forceActiveFocus(forward ? Qt.TabFocusReason : Qt.BacktabFocusReason)
    }

    function focusFirstControl() {
        hideRepeater.itemAt(0).forceActiveFocus(Qt.TabFocusReason)
    }

    // The window that shows the menu asks through its link for the keyboard on the first control.
    property PanelLink link: null

    Connections {
        target: root.link
        function onFirstControlFocusRequested() { root.focusFirstControl() }
    }

    implicitWidth: 288
    implicitHeight: column.implicitHeight + 16

    Keys.onEscapePressed: root.menu.dismiss()
    Keys.onUpPressed: root.moveFocus(false)
    Keys.onDownPressed: root.moveFocus(true)

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Theme.light.surface
        border.width: 1
        border.color: Theme.light.line
    }

    ColumnLayout {
        id: column
        x: 8
        y: 8
        width: root.width - 16
        spacing: 2

        ToolsMenuSectionHeader {
            text: BrivelL10n.tr("tools.section.hide", root.language)
        }
        Repeater {
            id: hideRepeater
            model: root.menu.hideRows
            delegate: ToolsMenuItem {
                required property var modelData
                Layout.fillWidth: true
                row: modelData
                language: root.language
                onClicked: root.menu.select(modelData.toolIndex)
            }
        }
        ToolsMenuSectionHeader {
            Layout.topMargin: 6
            text: BrivelL10n.tr("tools.section.draw", root.language)
        }
        Repeater {
            model: root.menu.drawRows
            delegate: ToolsMenuItem {
                required property var modelData
                Layout.fillWidth: true
                row: modelData
                language: root.language
                onClicked: root.menu.select(modelData.toolIndex)
            }
        }
        Rectangle {
            visible: root.menu.showsFooter
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            implicitHeight: 1
            color: Theme.light.line
        }
        RowLayout {
            visible: root.menu.showsFooter
            Layout.fillWidth: true
            spacing: 6
            ToolsMenuFooterButton {
                objectName: "toolsMenuUndo"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                symbol: "arrow.uturn.backward"
                text: BrivelL10n.tr("tools.undo", root.language)
                onClicked: root.menu.undo()
            }
            ToolsMenuFooterButton {
                objectName: "toolsMenuClear"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                symbol: "trash"
                text: BrivelL10n.tr("tools.clear", root.language)
                onClicked: root.menu.clear()
            }
        }
        BrivelText {
            objectName: "toolsMenuHotKeyHint"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 6
            text: BrivelL10n.format("tools.hotKeyHint", ["Ctrl+Alt+D", "Ctrl+Alt+S"], root.language)
            size: 11
            weight: Font.Medium
            color: Theme.light.textSecondary
            wrapMode: Text.Wrap
        }
        BrivelText {
            objectName: "toolsMenuBurnedIn"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            Layout.rightMargin: 8
            Layout.topMargin: 2
            Layout.bottomMargin: 2
            text: BrivelL10n.tr("tools.burnedIn", root.language)
            size: 11
            color: Theme.light.textMuted
            wrapMode: Text.Wrap
        }
    }
}
