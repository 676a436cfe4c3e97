import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The transcript at the editor's right: transcribing with its progress and a stop button, the
// failure with a retry, or the transcript's sentences. Its close button hides the panel.
Rectangle {
    id: panel

    required property EditorWindowModel editorWindow
    readonly property TranscriptionViewModel transcription: editorWindow.transcription

    color: Theme.light.surface

    Rectangle {
        anchors.left: parent.left
        width: 1
        height: parent.height
        color: Theme.light.line
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 1
        spacing: 0

        BrivelPanelHeader {
            Layout.fillWidth: true
            title: BrivelL10n.tr("transcript.title", BrivelL10n.language)
            closeAction: () => { panel.editorWindow.isScriptPanelOpen = false }
        }
        Separator { Layout.fillWidth: true }

        ColumnLayout {
            objectName: "transcriptionStatus"
            Layout.fillWidth: true
            Layout.margins: Theme.spacing.md
            spacing: Theme.spacing.md
            visible: panel.transcription.phase !== TranscriptionViewModel.Done

            BrivelText {
                Layout.fillWidth: true
                visible: panel.transcription.phase === TranscriptionViewModel.Idle
                text: BrivelL10n.tr(panel.transcription.hasMicTrack ? "transcript.idle" : "transcript.noMicrophone",
                                    BrivelL10n.language)
                size: 12
                color: Theme.light.textSecondary
                wrapMode: Text.Wrap
            }
            BrivelButton {
                objectName: "transcribeButton"
                visible: panel.transcription.phase === TranscriptionViewModel.Idle && panel.transcription.hasMicTrack
                enabled: !panel.transcription.isBusy
                text: BrivelL10n.tr("transcript.start", BrivelL10n.language)
                style: SecondaryButtonStyle {}
                onClicked: panel.transcription.start()
            }
            BrivelProgressBar {
                objectName: "transcriptionProgress"
                visible: panel.transcription.phase === TranscriptionViewModel.Running
                Layout.fillWidth: true
                title: BrivelL10n.tr("transcript.transcribing", BrivelL10n.language)
                progress: panel.transcription.progress
            }
            BrivelButton {
                objectName: "stopTranscriptionButton"
                visible: panel.transcription.phase === TranscriptionViewModel.Running
                text: BrivelL10n.tr("transcript.cancel", BrivelL10n.language)
                style: SecondaryButtonStyle {}
                onClicked: panel.transcription.cancel()
            }
            BrivelText {
                objectName: "transcriptionFailure"
                visible: panel.transcription.phase === TranscriptionViewModel.Failed
                Layout.fillWidth: true
                text: panel.transcription.failureMessage
                size: 12
                color: Theme.light.danger
                wrapMode: Text.Wrap
            }
            BrivelButton {
                visible: panel.transcription.phase === TranscriptionViewModel.Failed
                text: BrivelL10n.tr("transcript.retry", BrivelL10n.language)
                style: SecondaryButtonStyle {}
                onClicked: panel.transcription.restartWithFreshTranscript()
            }
        }

        BrivelText {
            visible: panel.transcription.phase === TranscriptionViewModel.Done && sentences.count === 0
            Layout.fillWidth: true
            Layout.margins: Theme.spacing.md
            text: BrivelL10n.tr("transcript.empty", BrivelL10n.language)
            size: 12
            color: Theme.light.textSecondary
        }
        ListView {
            id: sentences
            objectName: "transcriptSentences"
            visible: panel.transcription.phase === TranscriptionViewModel.Done
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: panel.transcription.segments
            spacing: Theme.spacing.sm
            topMargin: Theme.spacing.md
            bottomMargin: Theme.spacing.md
            T.ScrollBar.vertical: BrivelScrollBar {}
            delegate: BrivelText {
                required property var modelData
                x: Theme.spacing.md
                width: sentences.width - 2 * Theme.spacing.md
                text: modelData.text
                size: 13
                wrapMode: Text.Wrap
            }
        }
        Item {
            Layout.fillHeight: true
            visible: !sentences.visible
        }
    }
}
