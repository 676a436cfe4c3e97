import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The content of the selected tool's panel. The audio tool's rows (volume and mute of system
// audio and microphone) are drawn here; the inspector sections of the other tools dock into
// `sectionSlot`, which gets `editorWindow` and `tool`. The cut tool adds its hint below.
T.ScrollView {
    id: panel

    required property EditorWindowModel editorWindow
    required property string tool
    property alias sectionSlot: sectionSlot

    readonly property EditorViewModel editor: editorWindow.editor

    clip: true
    contentWidth: availableWidth
    T.ScrollBar.vertical: BrivelScrollBar { policy: T.ScrollBar.AsNeeded }

    background: Rectangle { color: Theme.light.surface }

    ColumnLayout {
        width: panel.availableWidth
        spacing: Theme.spacing.group

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: Theme.spacing.md
            spacing: Theme.spacing.group

            Loader {
                id: sectionSlot
                objectName: "sectionSlot"
                Layout.fillWidth: true
                visible: item !== null
                property EditorWindowModel editorWindow: panel.editorWindow
                property string tool: panel.tool
                // Each tool's sections, built anew whenever the tool comes into the panel.
                sourceComponent: {
                    switch (panel.tool) {
                    case "cut": return cutSections
                    case "zoom": return zoomSections
                    case "style": return styleSections
                    case "privacy": return privacySections
                    case "layout": return layoutSections
                    case "cursor": return cursorSections
                    default: return null
                    }
                }
            }
            Component {
                id: cutSections
                CutSection { editorWindow: panel.editorWindow }
            }

            BrivelText {
                objectName: "manualCutHint"
                visible: panel.tool === "cut"
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spacing.xs
                Layout.rightMargin: Theme.spacing.xs
                text: BrivelL10n.tr("effects.manualCutHint", BrivelL10n.language)
                size: 11
                color: Theme.light.textSecondary
                wrapMode: Text.Wrap
            }

            ColumnLayout {
                objectName: "audioContent"
                visible: panel.tool === "audio"
                Layout.fillWidth: true
                Layout.topMargin: Theme.spacing.sm
                Layout.bottomMargin: Theme.spacing.sm
                spacing: Theme.spacing.sm

                SectionHeader {
                    title: BrivelL10n.tr("effects.audio", BrivelL10n.language)
                    icon: "waveform"
                }
                AudioTrackRow {
                    objectName: "systemAudioRow"
                    Layout.fillWidth: true
                    title: BrivelL10n.tr("effects.systemAudio", BrivelL10n.language)
                    icon: "speaker.wave.2.fill"
                    available: panel.editorWindow.hasSystemAudio
                    muted: panel.editorWindow.systemMuted
                    gain: panel.editorWindow.systemGain
                    valueText: panel.editorWindow.volumeText(gain)
                    onMutedToggled: value => panel.editorWindow.systemMuted = value
                    onGainMoved: value => panel.editorWindow.systemGain = value
                }
                Separator { Layout.fillWidth: true }
                AudioTrackRow {
                    objectName: "microphoneRow"
                    Layout.fillWidth: true
                    title: BrivelL10n.tr("effects.microphone", BrivelL10n.language)
                    icon: "mic.fill"
                    available: panel.editorWindow.hasMicrophone
                    muted: panel.editorWindow.microphoneMuted
                    gain: panel.editorWindow.microphoneGain
                    valueText: panel.editorWindow.volumeText(gain)
                    onMutedToggled: value => panel.editorWindow.microphoneMuted = value
                    onGainMoved: value => panel.editorWindow.microphoneGain = value
                }
            }
        }
    }

    Component {
        id: zoomSections
        ZoomSection { editor: panel.editor }
    }
    Component {
        id: privacySections
        EditorPrivacySection {
            editor: panel.editor
            player: panel.editorWindow.player
        }
    }
    Component {
        id: styleSections
        CameraSection { editor: panel.editor }
    }
    Component {
        id: layoutSections
        ColumnLayout {
            spacing: Theme.spacing.group
            CameraLayoutSection {
                Layout.fillWidth: true
                editor: panel.editor
            }
            VideoSection {
                Layout.fillWidth: true
                editor: panel.editor
            }
            BackgroundSection {
                Layout.fillWidth: true
                editor: panel.editor
            }
        }
    }
    Component {
        id: cursorSections
        CursorSection { editor: panel.editor }
    }
}
