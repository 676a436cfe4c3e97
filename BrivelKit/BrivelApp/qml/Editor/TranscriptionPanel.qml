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

    // The panel's title row (48 points, as the other side panels).
    Item {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.leftMargin: 1
        anchors.right: parent.right
        height: 48

        BrivelText {
            objectName: "title"
            anchors.left: parent.left
            anchors.leftMargin: Theme.spacing.md
            anchors.right: closeButton.left
            anchors.rightMargin: Theme.spacing.sm
            anchors.verticalCenter: parent.verticalCenter
            text: BrivelL10n.tr("transcript.title", BrivelL10n.language)
            size: 14
            weight: Font.DemiBold
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        BrivelButton {
            id: closeButton
            objectName: "closeButton"
            anchors.right: parent.right
            anchors.rightMargin: Theme.spacing.md
            anchors.verticalCenter: parent.verticalCenter
            symbol: "xmark"
            style: CircularSecondaryButtonStyle { diameter: 32 }
            Accessible.name: BrivelL10n.tr("editor.closePanel", BrivelL10n.language)
            onClicked: panel.editorWindow.isScriptPanelOpen = false
            BrivelToolTip {
                text: BrivelL10n.tr("editor.closePanel", BrivelL10n.language)
                visible: closeButton.hovered
            }
        }
    }
    Separator {
        id: rule
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.leftMargin: 1
        anchors.right: parent.right
    }

    ColumnLayout {
        objectName: "transcriptionStatus"
        anchors.top: rule.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: Theme.spacing.md
        spacing: Theme.spacing.md
        visible: panel.transcription.phaseName !== "done" || sentences.count === 0

        BrivelText {
            Layout.fillWidth: true
            visible: panel.transcription.phaseName === "idle"
            text: BrivelL10n.tr(panel.transcription.hasMicTrack ? "transcript.idle" : "transcript.noMicrophone",
                                BrivelL10n.language)
            size: 12
            color: Theme.light.textSecondary
            wrapMode: Text.Wrap
        }
        BrivelButton {
            objectName: "transcribeButton"
            visible: panel.transcription.phaseName === "idle" && panel.transcription.hasMicTrack
            enabled: !panel.transcription.isBusy
            text: BrivelL10n.tr("transcript.start", BrivelL10n.language)
            style: SecondaryButtonStyle {}
            onClicked: panel.transcription.start()
        }
        BrivelProgressBar {
            objectName: "transcriptionProgress"
            visible: panel.transcription.phaseName === "running"
            Layout.fillWidth: true
            title: BrivelL10n.tr("transcript.transcribing", BrivelL10n.language)
            progress: panel.transcription.progress
        }
        BrivelButton {
            objectName: "stopTranscriptionButton"
            visible: panel.transcription.phaseName === "running"
            text: BrivelL10n.tr("transcript.cancel", BrivelL10n.language)
            style: SecondaryButtonStyle {}
            onClicked: panel.transcription.cancel()
        }
        BrivelText {
            objectName: "transcriptionFailure"
            visible: panel.transcription.phaseName === "failed"
            Layout.fillWidth: true
            text: panel.transcription.failureMessage
            size: 12
            color: Theme.light.danger
            wrapMode: Text.Wrap
        }
        BrivelButton {
            visible: panel.transcription.phaseName === "failed"
            text: BrivelL10n.tr("transcript.retry", BrivelL10n.language)
            style: SecondaryButtonStyle {}
            onClicked: panel.transcription.restartWithFreshTranscript()
        }
        BrivelText {
            visible: panel.transcription.phaseName === "done" && sentences.count === 0
            Layout.fillWidth: true
            text: BrivelL10n.tr("transcript.empty", BrivelL10n.language)
            size: 12
            color: Theme.light.textSecondary
        }
    }

    Flickable {
        id: sentences
        readonly property int count: panel.transcription.segments.length
        objectName: "transcriptSentences"
        anchors.top: rule.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        visible: panel.transcription.phaseName === "done"
        clip: true
        contentWidth: width
        contentHeight: sentenceColumn.implicitHeight + 2 * Theme.spacing.md
        boundsBehavior: Flickable.StopAtBounds
        T.ScrollBar.vertical: BrivelScrollBar {}

        Column {
            id: sentenceColumn
            x: Theme.spacing.md
            y: Theme.spacing.md
            width: sentences.width - 2 * Theme.spacing.md
            spacing: Theme.spacing.sm
            Repeater {
                model: panel.transcription.segments
                delegate: BrivelText {
                    required property var modelData
                    width: sentenceColumn.width
                    text: modelData.text
                    size: 13
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
