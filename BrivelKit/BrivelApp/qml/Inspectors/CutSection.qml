import QtQuick
import QtQuick.Layouts
import Brivel

// The cut tool's section: pauses and filler words, counted and removed with one button each.
// Without a microphone only a note shows; while the microphone is read, a loading row.
ColumnLayout {
    id: section

    required property EditorWindowModel editorWindow

    spacing: Theme.spacing.sm

    CutSectionModel {
        id: cuts
        editorWindow: section.editorWindow
    }

    // No microphone.
    ColumnLayout {
        objectName: "noMicCard"
        visible: cuts.card === "noMicrophone"
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacing.sm
        Layout.bottomMargin: Theme.spacing.sm
        spacing: Theme.spacing.sm

        SectionHeader { title: BrivelL10n.tr("effects.cut", BrivelL10n.language); icon: "scissors" }
        CaptionText { text: BrivelL10n.tr("effects.noMicrophoneTrack", BrivelL10n.language) }
    }

    // The microphone is being read.
    ColumnLayout {
        objectName: "loadingCard"
        visible: cuts.card === "loading"
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacing.sm
        Layout.bottomMargin: Theme.spacing.sm
        spacing: Theme.spacing.sm

        SectionHeader { title: BrivelL10n.tr("effects.cut", BrivelL10n.language); icon: "scissors" }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Item {
                implicitWidth: 14
                implicitHeight: 14
                Accessible.role: Accessible.Animation
                Accessible.name: BrivelL10n.tr("effects.analyzingTrack", BrivelL10n.language)
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: "transparent"
                    border.width: 2
                    border.color: Theme.light.line
                }
                Item {
                    anchors.fill: parent
                    RotationAnimation on rotation {
                        running: cuts.card === "loading"
                        from: 0; to: 360; duration: 900
                        loops: Animation.Infinite
                    }
                    Rectangle {
                        x: parent.width / 2 - 2
                        y: 0
                        width: 4
                        height: 4
                        radius: 2
                        color: Theme.light.textSecondary
                    }
                }
            }
            CaptionText { text: BrivelL10n.tr("effects.analyzingTrack", BrivelL10n.language) }
        }
    }

    // Pauses.
    ColumnLayout {
        objectName: "silenceCard"
        visible: cuts.card === "ready"
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacing.sm
        Layout.bottomMargin: Theme.spacing.sm
        spacing: Theme.spacing.sm

        SectionHeader { title: BrivelL10n.tr("effects.silences", BrivelL10n.language); icon: "waveform.slash" }
        CaptionText {
            objectName: "silenceSummary"
            // Read so that a change of language redraws the text.
            text: { BrivelL10n.language; return cuts.silenceSummary }
        }
        BrivelButton {
            objectName: "removeSilences"
            text: BrivelL10n.tr("effects.removeSilences", BrivelL10n.language)
            style: SecondaryButtonStyle {}
            enabled: cuts.canRemoveSilences
            onClicked: cuts.removeSilences()
        }
    }

    // Filler words.
    ColumnLayout {
        objectName: "fillerCard"
        visible: cuts.card === "ready"
        Layout.fillWidth: true
        Layout.topMargin: Theme.spacing.sm
        Layout.bottomMargin: Theme.spacing.sm
        spacing: Theme.spacing.sm

        SectionHeader { title: BrivelL10n.tr("effects.fillers", BrivelL10n.language); icon: "text.bubble" }
        CaptionText {
            objectName: "transcriptPreparing"
            visible: !cuts.hasFillerAnalysis
            text: { BrivelL10n.language; return cuts.fillerHint }
        }
        CaptionText {
            objectName: "fillerSummary"
            visible: cuts.hasFillerAnalysis
            text: { BrivelL10n.language; return cuts.fillerSummary }
        }
        BrivelButton {
            objectName: "removeFillers"
            visible: cuts.hasFillerAnalysis
            text: BrivelL10n.tr("effects.removeFillers", BrivelL10n.language)
            style: SecondaryButtonStyle {}
            enabled: cuts.canRemoveFillers
            onClicked: cuts.removeFillers()
        }
        ColumnLayout {
            objectName: "reviewList"
            visible: cuts.hasFillerAnalysis && cuts.reviewList.length > 0
            Layout.fillWidth: true
            spacing: Theme.spacing.sm

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Theme.light.line
            }
            CaptionText { text: BrivelL10n.tr("effects.needsReview", BrivelL10n.language) }
            Repeater {
                model: cuts.reviewList
                delegate: ColumnLayout {
                    required property var modelData
                    Layout.fillWidth: true
                    spacing: 2

                    BrivelToggle {
                        objectName: "review-" + modelData.id
                        Layout.fillWidth: true
                        text: "«" + modelData.matchedText + "»"
                        checked: { cuts.reviewRevision; return cuts.isReviewSelected(modelData.id) }
                        Accessible.description: modelData.reason
                        onToggled: cuts.setReviewSelected(modelData.id, checked)
                    }
                    BrivelText {
                        Layout.fillWidth: true
                        text: modelData.reason
                        size: 10.5
                        color: Theme.light.textSecondary
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }

    component CaptionText: BrivelText {
        Layout.fillWidth: true
        size: 11.5
        color: Theme.light.textSecondary
        wrapMode: Text.Wrap
    }
}
