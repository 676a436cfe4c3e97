import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The bar over an open project: back to the library, the recording's title, undo and redo, and
// the actions menu (add a clip, export). While an export runs, the menu's items are disabled.
Rectangle {
    id: bar

    required property MainWindowModel windowModel
    required property EditorWindowModel editorWindow

    readonly property EditorViewModel editor: editorWindow.editor
    readonly property bool isEditorExporting: editorWindow.exportModel.isExporting

    implicitHeight: 64
    color: Theme.light.background

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.spacing.lg
        anchors.rightMargin: Theme.spacing.lg
        spacing: Theme.spacing.md

        EditorBackButton {
            objectName: "backButton"
            onClicked: bar.windowModel.showLibrary()
        }
        BrivelText {
            objectName: "projectTitle"
            Layout.fillWidth: true
            text: bar.editorWindow.title
            size: 13
            color: Theme.light.textMuted
            elide: Text.ElideMiddle
        }

        RowLayout {
            spacing: Theme.spacing.sm

            BrivelButton {
                objectName: "undoButton"
                symbol: "arrow.uturn.backward"
                enabled: bar.editor.canUndo
                Accessible.name: BrivelL10n.tr("editor.undo", BrivelL10n.language)
                style: CircularSecondaryButtonStyle { diameter: 32 }
                onClicked: bar.editor.undo()
                BrivelToolTip {
                    text: BrivelL10n.tr("editor.undo", BrivelL10n.language)
                    visible: parent.hovered
                }
            }
            BrivelButton {
                objectName: "redoButton"
                symbol: "arrow.uturn.forward"
                enabled: bar.editor.canRedo
                Accessible.name: BrivelL10n.tr("editor.redo", BrivelL10n.language)
                style: CircularSecondaryButtonStyle { diameter: 32 }
                onClicked: bar.editor.redo()
                BrivelToolTip {
                    text: BrivelL10n.tr("editor.redo", BrivelL10n.language)
                    visible: parent.hovered
                }
            }
            BrivelAbstractButton {
                id: actions
                objectName: "actionsMenuButton"
                focusPolicy: Qt.StrongFocus
                hoverEnabled: true
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                leftPadding: 16
                rightPadding: 16
                topPadding: 10
                bottomPadding: 10
                Accessible.name: BrivelL10n.tr("editor.actions", BrivelL10n.language)
                contentItem: RowLayout {
                    spacing: 8
                    BrivelText {
                        text: BrivelL10n.tr("editor.actions", BrivelL10n.language)
                        size: 13
                        weight: Font.DemiBold
                        color: "white"
                    }
                    BrivelSymbol {
                        name: "chevron.down"
                        size: 10
                        weight: Font.DemiBold
                        color: "white"
                    }
                }
                background: Rectangle {
                    radius: 9
                    color: actions.pressed ? Theme.light.accentDark : Theme.light.accent
                    border.width: actions.visualFocus ? 2 : 0
                    border.color: Theme.light.accentSoft
                }
                BrivelCursorModifier {}
                onClicked: menu.opened ? menu.close() : menu.open()

                EditorMenu {
                    id: menu
                    y: actions.height + 4
                    x: actions.width - width

                    EditorMenuItem {
                        objectName: "addClipItem"
                        text: BrivelL10n.tr("editor.addClip", BrivelL10n.language)
                        symbol: "plus.circle"
                        enabled: !bar.isEditorExporting
                        toolTip: BrivelL10n.tr("editor.addClipHint", BrivelL10n.language)
                        onTriggered: bar.editorWindow.addClip()
                    }
                    EditorMenuItem {
                        objectName: "uploadShareItem"
                        text: BrivelL10n.tr("cloud.uploadShare", BrivelL10n.language)
                        symbol: "icloud.and.arrow.up"
                        enabled: !bar.isEditorExporting
                        onTriggered: bar.editorWindow.startCloudUpload()
                    }
                    EditorMenuItem {
                        objectName: "exportItem"
                        text: BrivelL10n.tr("editor.export", BrivelL10n.language)
                        symbol: "square.and.arrow.up"
                        enabled: !bar.isEditorExporting
                        onTriggered: bar.editorWindow.startExport()
                    }
                }
            }
        }
    }
}
