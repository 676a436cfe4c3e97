import QtQuick
import QtQuick.Layouts
import Brivel

// One open project: the top bar, then from left to right the tool rail, the panel of the selected
// tool, the centre column (preview, then the timeline) and the transcript panel.
//
// Docking points for the panels other parts of the editor provide:
//  - `timelineSlot` (under the preview): the transport bar and timeline; until one is set it holds
//    a play/pause row;
//  - `scriptPanelSlot` (right): the transcript panel; until one is set it holds the transcription
//    status;
//  - the effects panel's `sectionSlot` and the preview's `privacyOverlaySlot`.
// Each slot's item may read `editorWindow` (EditorWindowModel: editor, player, transcription,
// export model and the shared selection). The timeline slot's item gives the window its
// `transportBar`, through which the editor's plain keys act.
Item {
    id: root

    required property MainWindowModel windowModel
    required property EditorWindowModel model

    readonly property real panelWidth: root.model.panelWidth(width)
    // The rule is the model's; the binding names what it reads, so that it follows them (a bare
    // read as a statement of its own may be compiled away, and with it the dependency).
    readonly property bool scriptShown: root.model.isScriptPanelOpen && root.model.selectedTool !== undefined
                                        && root.model.scriptPanelShown(width)
    readonly property real scriptWidth: root.model.scriptPanelWidthFor(width)
    property alias timelineSlot: timelineSlot
    property alias scriptPanelSlot: scriptPanelSlot

    Component.onCompleted: {
        model.appear()
        forceActiveFocus()
    }
    Component.onDestruction: model.disappear()

    // The editor's plain keys, once the focused control (a text field, a button, a segment, the
    // word list) has had its turn: S splits at the playhead, Delete or Backspace deletes the
    // timeline's selection, Space plays or pauses. Keys with a modifier are the menu bar's.
    Keys.onPressed: event => {
        const bar = timelineSlot.item ? timelineSlot.item.transportBar : null
        if (!bar || (event.modifiers & ~Qt.KeypadModifier) !== Qt.NoModifier) return
        switch (event.key) {
        case Qt.Key_S:
            bar.split()
            break
        case Qt.Key_Delete:
        case Qt.Key_Backspace:
            if (bar.canDelete) bar.deleteSelection()
            break
        case Qt.Key_Space:
            if (!event.isAutoRepeat) bar.togglePlay()
            break
        default:
            return
        }
        event.accepted = true
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.light.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        EditorTopBar {
            Layout.fillWidth: true
            windowModel: root.windowModel
            editorWindow: root.model
        }
        Separator { Layout.fillWidth: true }

        // The edit could not be saved: said until a later save succeeds (the editor keeps trying).
        WarningBanner {
            objectName: "saveFailureBanner"
            message: root.model.editor.saveFailing ? root.model.editor.saveFailureMessage : ""
        }
        // Media files of the recording are gone: the parts of the edit that show blank.
        WarningBanner {
            objectName: "missingMediaBanner"
            message: root.model.editor.missingMediaMessage
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            EditorToolRail {
                objectName: "toolRail"
                Layout.fillHeight: true
                editorWindow: root.model
            }

            Rectangle {
                objectName: "contextualPanel"
                visible: root.model.selectedTool !== ""
                Layout.fillHeight: true
                Layout.preferredWidth: root.panelWidth
                color: Theme.light.surface

                // Hidden until a tool is chosen, the panel is made once the preview's first picture
                // is on screen, a few milliseconds at a time; a tool chosen sooner makes it at once.
                Loader {
                    anchors.fill: parent
                    anchors.rightMargin: 1
                    active: root.model.selectedTool !== "" || root.model.player.firstPictureShown
                    asynchronous: root.model.selectedTool === ""
                    sourceComponent: ColumnLayout {
                        spacing: 0
                        BrivelPanelHeader {
                            Layout.fillWidth: true
                            title: root.model.selectedTool === "" ? ""
                                   : BrivelL10n.tr(root.model.toolTitleKey(root.model.selectedTool), BrivelL10n.language)
                            closeAction: () => { root.model.selectedTool = "" }
                        }
                        Separator { Layout.fillWidth: true }
                        EffectsPanel {
                            objectName: "effectsPanel"
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            editorWindow: root.model
                            tool: root.model.selectedTool
                        }
                    }
                }
                Rectangle {
                    anchors.right: parent.right
                    width: 1
                    height: parent.height
                    color: Theme.light.line
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                PreviewArea {
                    objectName: "previewArea"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    editorWindow: root.model
                    showsScriptToggle: !root.scriptShown
                }
                Loader {
                    id: timelineSlot
                    objectName: "timelineSlot"
                    Layout.fillWidth: true
                    Layout.preferredHeight: item ? item.implicitHeight : 0
                    property EditorWindowModel editorWindow: root.model
                    sourceComponent: TimelineDockView { editorWindow: root.model }
                }
            }

            Loader {
                id: scriptPanelSlot
                objectName: "scriptPanelSlot"
                visible: root.scriptShown
                // Made once the preview's first picture is on screen, a few milliseconds at a
                // time: on a busy machine that picture does not wait for it. Its place is kept.
                active: root.scriptShown && root.model.player.firstPictureShown
                asynchronous: true
                Layout.fillHeight: true
                Layout.preferredWidth: root.scriptWidth
                property EditorWindowModel editorWindow: root.model
                sourceComponent: ScriptPanelView { editorWindow: root.model }
            }
        }
    }

    // The top bar's upload and share (renders the edit, then uploads it to Brivel Cloud) and the
    // export's sheet: hidden until asked for, they are made once the preview's first picture is on
    // screen, a few milliseconds at a time; asked for sooner, at once.
    Connections {
        target: root.model
        function onCloudUploadRequested() {
            // Asked for, then made at once (also when its making had begun).
            cloudUpload.asked = true
            cloudUpload.asynchronous = false
            cloudUpload.item.open()
        }
    }
    Loader {
        id: cloudUpload
        property bool asked: false
        active: asked || root.model.player.firstPictureShown
        asynchronous: true
        sourceComponent: CloudUploadDialog {
            objectName: "cloudUploadDialog"
            Binding on model {
                value: root.model.cloudUploadModel
                when: root.model.cloudUploadModel !== null
            }
        }
    }

    // An export that began or moved on before the sheet was made (the top bar's Export, an export
    // still running from an earlier visit) shows it once it is made, as the sheet would have.
    Connections {
        target: root.model.exportModel
        function onPhaseChanged() {
            if (exportSheet.item) return
            exportSheet.asked = true
            exportSheet.asynchronous = false
        }
    }
    Loader {
        id: exportSheet
        property bool asked: false
        active: asked || root.model.player.firstPictureShown
        asynchronous: true
        onLoaded: if (asked && item.phase !== "idle") item.open()
        sourceComponent: ExportSheet {
            objectName: "exportSheet"
            parent: root
            exportModel: root.model.exportModel
            driveController: root.model.driveController
            onOpenDriveSettings: root.windowModel.showAccounts()
        }
    }

    // A sentence in the danger colour across the editor, shown while it has one.
    component WarningBanner: Rectangle {
        property string message
        Layout.fillWidth: true
        visible: message !== ""
        implicitHeight: bannerText.implicitHeight + 2 * Theme.spacing.sm
        color: Theme.opacity(Theme.light.danger, 0.1)

        BrivelText {
            id: bannerText
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: Theme.spacing.lg
            anchors.rightMargin: Theme.spacing.lg
            text: parent.message
            size: 12
            color: Theme.light.danger
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
