import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The transcript beside the preview: the transcription's state, then the transcript as far as the
// edit keeps it, as timestamped paragraphs of words. Click a word to select it and move the
// preview there, Shift-click to select a run of words, Delete (or the cut button) to cut them out.
Rectangle {
    id: panel

    required property EditorWindowModel editorWindow
    readonly property ScriptPanelModel model: script
    readonly property TranscriptionViewModel transcription: editorWindow.transcription

    color: Theme.light.sidebar

    ScriptPanelModel {
        id: script
        editorWindow: panel.editorWindow
    }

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

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.spacing.md
            Layout.rightMargin: Theme.spacing.md
            Layout.topMargin: Theme.spacing.sm
            Layout.bottomMargin: Theme.spacing.sm
            spacing: Theme.spacing.sm

            SectionHeader {
                Layout.fillWidth: true
                title: BrivelL10n.tr("editor.script", BrivelL10n.language)
                icon: "text.bubble"
                Accessible.role: Accessible.Heading
                Accessible.name: title
            }
            BrivelButton {
                id: closeButton
                objectName: "closeScript"
                symbol: "xmark"
                style: CircularSecondaryButtonStyle { diameter: 28 }
                Accessible.name: BrivelL10n.tr("editor.closeScript", BrivelL10n.language)
                onClicked: panel.editorWindow.isScriptPanelOpen = false
                BrivelToolTip {
                    text: BrivelL10n.tr("editor.closeScript", BrivelL10n.language)
                    visible: closeButton.hovered
                }
            }
        }
        Separator { Layout.fillWidth: true }

        Flickable {
            id: scroller
            objectName: "scriptScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: content.implicitHeight + 2 * Theme.spacing.md
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: BrivelScrollBar {}
            BrivelFocusReveal { flickable: scroller }

            ColumnLayout {
                id: content
                x: Theme.spacing.md
                y: Theme.spacing.md
                width: scroller.width - 2 * Theme.spacing.md
                spacing: Theme.spacing.md

                CaptionText {
                    objectName: "noMicrophoneTrack"
                    visible: !script.hasMicTrack
                    text: BrivelL10n.tr("editor.noMicrophoneTrack", BrivelL10n.language)
                }

                // Not started.
                ColumnLayout {
                    visible: script.hasMicTrack && panel.transcription.phaseName === "idle"
                    Layout.fillWidth: true
                    spacing: Theme.spacing.sm
                    CaptionText { text: BrivelL10n.tr("editor.transcriptionNotStarted", BrivelL10n.language) }
                    BrivelButton {
                        objectName: "startTranscription"
                        text: BrivelL10n.tr("editor.startTranscription", BrivelL10n.language)
                        style: PrimaryButtonStyle { tint: Theme.accent }
                        enabled: !panel.transcription.isBusy
                        onClicked: script.startTranscription()
                    }
                }

                // Running: a spinner while speech is prepared, then the bar.
                ColumnLayout {
                    objectName: "transcriptionRunning"
                    visible: script.hasMicTrack && panel.transcription.phaseName === "running"
                    Layout.fillWidth: true
                    spacing: 6
                    RowLayout {
                        visible: panel.transcription.progress < 0.4
                        spacing: 8
                        Spinner { running: parent.visible }
                        CaptionText {
                            objectName: "preparingSpeech"
                            text: BrivelL10n.tr("editor.preparingSpeech", BrivelL10n.language)
                        }
                    }
                    BrivelProgressBar {
                        objectName: "transcriptionProgress"
                        visible: panel.transcription.progress >= 0.4
                        Layout.fillWidth: true
                        title: BrivelL10n.tr("editor.transcribing", BrivelL10n.language)
                        progress: panel.transcription.progress
                    }
                    BrivelButton {
                        objectName: "stopTranscription"
                        text: BrivelL10n.tr("transcript.cancel", BrivelL10n.language)
                        style: SecondaryButtonStyle {}
                        onClicked: panel.transcription.cancel()
                    }
                }

                BrivelText {
                    objectName: "transcriptionFailure"
                    visible: script.hasMicTrack && panel.transcription.phaseName === "failed"
                    Layout.fillWidth: true
                    text: panel.transcription.failureMessage
                    size: 11.5
                    color: Theme.danger
                    wrapMode: Text.Wrap
                }

                // Done.
                ColumnLayout {
                    objectName: "transcriptDone"
                    visible: script.hasMicTrack && panel.transcription.phaseName === "done"
                    Layout.fillWidth: true
                    spacing: Theme.spacing.sm

                    BrivelButton {
                        id: refreshButton
                        objectName: "refreshTranscript"
                        visible: script.hasVisibleSegments
                        text: BrivelL10n.tr("editor.refreshTranscript", BrivelL10n.language)
                        symbol: "arrow.clockwise"
                        style: SecondaryButtonStyle {}
                        Accessible.description: BrivelL10n.tr(script.refreshHelpKey, BrivelL10n.language)
                        onClicked: script.refreshTranscript()
                        BrivelToolTip {
                            text: BrivelL10n.tr(script.refreshHelpKey, BrivelL10n.language)
                            visible: refreshButton.hovered
                        }
                    }

                    // The words; Delete cuts the selection while the list has the focus.
                    FocusScope {
                        id: wordList
                        objectName: "wordList"
                        Layout.fillWidth: true
                        implicitHeight: paragraphs.implicitHeight
                        activeFocusOnTab: true
                        Accessible.role: Accessible.List
                        Accessible.name: BrivelL10n.tr("editor.script", BrivelL10n.language)
                        onActiveFocusChanged: script.wordListFocused = activeFocus
                        Keys.onDeletePressed: script.cutSelection()
                        Keys.onLeftPressed: event => script.stepSelection(-1, (event.modifiers & Qt.ShiftModifier) !== 0)
                        Keys.onRightPressed: event => script.stepSelection(1, (event.modifiers & Qt.ShiftModifier) !== 0)
                        Keys.onPressed: event => {
                            if (event.key === Qt.Key_Backspace) {
                                script.cutSelection()
                                event.accepted = true
                            }
                        }

                        Connections {
                            target: script
                            function onWordListFocusedChanged() {
                                if (script.wordListFocused && !wordList.activeFocus) wordList.forceActiveFocus()
                            }
                        }

                        // The keyboard's focus, around the words (the panel clips what lies outside it).
                        BrivelFocusRing {
                            anchors.fill: parent
                            anchors.margins: 0
                            visible: wordList.activeFocus
                        }

                        Column {
                            id: paragraphs
                            width: parent.width
                            spacing: 10

                            Repeater {
                                model: script.paragraphs
                                delegate: Loader {
                                    required property var modelData
                                    width: paragraphs.width
                                    sourceComponent: modelData.hasWords ? wordParagraph : plainParagraph
                                    onLoaded: item.paragraph = modelData
                                }
                            }
                        }
                    }

                    BrivelButton {
                        objectName: "cutSelection"
                        visible: script.hasSelection
                        text: BrivelL10n.tr("editor.cut", BrivelL10n.language)
                        symbol: "scissors"
                        style: SecondaryButtonStyle {}
                        onClicked: script.cutSelection()
                    }

                    ColumnLayout {
                        objectName: "actions"
                        Layout.fillWidth: true
                        spacing: Theme.spacing.sm
                        enabled: script.hasVisibleSegments
                        opacity: enabled ? 1 : 0.5

                        // On the panel's grey the switch's track would vanish: it sits on the
                        // action buttons' face.
                        Rectangle {
                            Layout.fillWidth: true
                            implicitHeight: 38
                            radius: 10
                            color: Theme.light.background
                            border.width: 1
                            border.color: Theme.light.line

                            RowLayout {
                                anchors.fill: parent
                                anchors.leftMargin: 14
                                anchors.rightMargin: 8
                                spacing: 8
                                BrivelSymbol {
                                    name: "captions.bubble"
                                    size: 14
                                    color: Theme.light.textPrimary
                                }
                                BrivelToggle {
                                    objectName: "captionsToggle"
                                    Layout.fillWidth: true
                                    text: BrivelL10n.tr("editor.videoCaptions", BrivelL10n.language)
                                    checked: script.captionsEnabled
                                    onToggled: script.captionsEnabled = checked
                                }
                            }
                        }
                        BrivelButton {
                            objectName: "copyText"
                            text: BrivelL10n.tr("editor.copyText", BrivelL10n.language)
                            style: ScriptPanelActionButtonStyle {}
                            onClicked: script.copyFullText()
                        }
                        BrivelButton {
                            objectName: "removeFillers"
                            text: BrivelL10n.tr("editor.removeFillers", BrivelL10n.language)
                            symbol: "scissors"
                            style: ScriptPanelActionButtonStyle {}
                            onClicked: script.removeFillers()
                        }
                    }

                    CaptionText {
                        objectName: "cleanupMessage"
                        visible: script.cleanupMessage !== ""
                        text: script.cleanupMessage
                    }
                    BrivelText {
                        objectName: "wordlessHint"
                        visible: text !== ""
                        Layout.fillWidth: true
                        text: { BrivelL10n.language; return script.wordlessHint }
                        size: 11.5
                        color: Theme.light.textMuted
                        wrapMode: Text.Wrap
                    }
                }
            }
        }
    }

    // A paragraph with word timings: its timestamp over its words, wrapped in lines.
    Component {
        id: wordParagraph
        Column {
            id: worded
            property var paragraph: ({ timestamp: "", words: [] })
            spacing: 2
            Timestamp { text: worded.paragraph.timestamp }
            Flow {
                width: worded.width
                spacing: 4
                Repeater {
                    model: worded.paragraph.words
                    delegate: WordChip {}
                }
            }
        }
    }

    // A paragraph without word timings: one click target that seeks to its start.
    Component {
        id: plainParagraph
        BrivelAbstractButton {
            id: plain
            property var paragraph: ({ index: 0, timestamp: "", text: "" })
            implicitHeight: plainColumn.implicitHeight
            focusPolicy: Qt.NoFocus
            Accessible.role: Accessible.Button
            Accessible.name: paragraph.text
            onClicked: script.seekToParagraph(paragraph.index)
            BrivelCursorModifier {}
            contentItem: Column {
                id: plainColumn
                spacing: 2
                Timestamp { text: plain.paragraph.timestamp }
                BrivelText {
                    width: plain.width
                    text: plain.paragraph.text
                    size: 13
                    wrapMode: Text.Wrap
                }
            }
        }
    }

    component WordChip: Rectangle {
        id: chip
        required property var modelData
        readonly property bool selected: { script.selectionRevision; return script.isWordSelected(modelData.id) }
        objectName: "word-" + modelData.id
        implicitWidth: chipText.implicitWidth + 6
        implicitHeight: chipText.implicitHeight + 2
        width: implicitWidth
        height: implicitHeight
        radius: 3
        color: selected ? Theme.light.accentSoft : "transparent"
        Accessible.role: Accessible.Button
        Accessible.name: modelData.text
        Accessible.selected: selected
        Accessible.onPressAction: script.handleWordTap(modelData.id, false)

        BrivelText {
            id: chipText
            x: 3
            y: 1
            text: chip.modelData.text
            size: 13
            color: Theme.light.textPrimary
        }
        BrivelCursorModifier {}
        MouseArea {
            anchors.fill: parent
            onClicked: mouse => script.handleWordTap(chip.modelData.id, (mouse.modifiers & Qt.ShiftModifier) !== 0)
        }
    }

    component Timestamp: BrivelText {
        size: 10
        monospaced: true
        color: Theme.light.textMuted
    }

    component CaptionText: BrivelText {
        Layout.fillWidth: true
        size: 11.5
        color: Theme.light.textSecondary
        wrapMode: Text.Wrap
    }

    component Spinner: Item {
        id: spinner
        property bool running: false
        implicitWidth: 14
        implicitHeight: 14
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
                running: spinner.running
                from: 0; to: 360; duration: 900
                loops: Animation.Infinite
            }
            Rectangle {
                x: parent.width / 2 - 2
                width: 4
                height: 4
                radius: 2
                color: Theme.light.textSecondary
            }
        }
    }
}
