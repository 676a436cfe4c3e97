import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The editor's timeline: the gutter of lane labels and, beside it, the horizontally scrolling
// track content with the ruler, the microphone waveform, the segments, the words, the zooms and
// the privacy regions on one edited-time scale, the selected range behind them and the playhead
// on top; and the refusal toast. Its keys (S, Delete) are the editor window's.
// Every x inside the track content is edited time on `timeline`'s scale.
Item {
    id: view

    required property TimelineViewModel timeline
    readonly property string language: BrivelL10n.language

    implicitHeight: view.timeline.viewHeight

    Rectangle {
        anchors.fill: parent
        color: Theme.light.sidebar
    }


    RowLayout {
        id: tracks
        anchors.fill: parent
        anchors.leftMargin: Theme.spacing.md
        anchors.rightMargin: Theme.spacing.md
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: Theme.spacing.row

        // The gutter: one label per row, beside its lane.
        Column {
            objectName: "gutter"
            Layout.preferredWidth: 124
            Layout.alignment: Qt.AlignTop
            spacing: 8

            Item { width: 124; height: 16 }
            TimelineTrackLabel {
                objectName: "microphoneLabel"
                visible: view.timeline.hasMicTrack
                width: 124; height: 28
                title: BrivelL10n.tr("timeline.microphone", view.language)
                symbol: view.timeline.microphoneMuted ? "speaker.slash.fill" : "speaker.wave.2.fill"
                hasAction: true
                onActivated: view.timeline.toggleMicrophoneMute()
            }
            TimelineTrackLabel {
                width: 124; height: 56
                title: BrivelL10n.tr("timeline.video", view.language)
            }
            TimelineTrackLabel {
                objectName: "speechLabel"
                visible: view.timeline.hasTranscript
                width: 124; height: 20
                title: BrivelL10n.tr("timeline.speech", view.language)
                symbol: view.timeline.showWordsLane ? "eye.fill" : "eye.slash"
                hasAction: true
                onActivated: view.timeline.toggleWordsLane()
            }
            TimelineTrackLabel {
                objectName: "zoomLabel"
                width: 124; height: 22
                title: BrivelL10n.tr("timeline.zoom", view.language)
                symbol: view.timeline.showZoomLane ? "eye.fill" : "eye.slash"
                hasAction: true
                onActivated: view.timeline.toggleZoomLane()
            }
            TimelineTrackLabel {
                objectName: "privacyLabel"
                visible: view.timeline.showPrivacyLane
                width: 124; height: view.timeline.privacyLaneHeight
                title: BrivelL10n.tr("privacy.title", view.language)
                symbol: "pencil"
                hasAction: true
                onActivated: view.timeline.openPrivacyEditor()
            }
        }

        Flickable {
            id: scroller
            objectName: "scroller"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            interactive: false  // the lanes' drags own the pointer; the bar and the wheel scroll
            contentWidth: Math.max(Math.max(width, 1), Math.max(width, 1) * view.timeline.timelineScale)
            contentHeight: height
            onContentWidthChanged: view.timeline.contentWidth = contentWidth
            Component.onCompleted: view.timeline.contentWidth = contentWidth

            WheelHandler {
                acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                onWheel: event => {
                    const step = event.angleDelta.x !== 0 ? -event.angleDelta.x : -event.angleDelta.y
                    scroller.contentX = Math.max(0, Math.min(scroller.contentWidth - scroller.width,
                                                             scroller.contentX + step / 2))
                }
            }
            // Under the lanes, in the view's bottom margin, so that it covers none of them.
            T.ScrollBar.horizontal: BrivelScrollBar {
                parent: view
                x: tracks.x + scroller.x
                y: tracks.y + tracks.height + 1
                width: scroller.width
                height: 10
                visible: scroller.contentWidth > scroller.width + 1
            }

            Item {
                id: content
                objectName: "trackContent"
                width: scroller.contentWidth
                height: view.timeline.totalTracksHeight

                // The selected range, behind every lane.
                Rectangle {
                    objectName: "replaceRange"
                    visible: view.timeline.hasReplaceRange
                    x: view.timeline.replaceRangeX
                    width: view.timeline.replaceRangeWidth
                    height: parent.height
                    color: Theme.opacity(Theme.accent, 0.16)
                    border.color: Theme.opacity(Theme.accent, 0.8)
                    border.width: 1
                }

                Column {
                    id: lanes
                    width: parent.width
                    spacing: 8

                    // The ruler: a click scrubs, Shift-drag selects a range.
                    Item {
                        id: ruler
                        objectName: "ruler"
                        // Focused by a press on the timeline, not by the keyboard: no focus ring,
                        // as a button clicked shows none.
                        property bool focusedByPointer: false
                        function takeFocusFromPointer() {
                            if (activeFocus) return
                            focusedByPointer = true
                            forceActiveFocus(Qt.MouseFocusReason)
                        }
                        width: parent.width
                        height: 16
                        activeFocusOnTab: true
                        onActiveFocusChanged: if (!activeFocus) focusedByPointer = false
                        Accessible.role: Accessible.Slider
                        Accessible.name: BrivelL10n.tr("timeline.ruler", view.language)
                        Keys.onLeftPressed: view.timeline.stepPlayhead(-10)
                        Keys.onRightPressed: view.timeline.stepPlayhead(10)
                        // A screen reader's increase and decrease move the playhead as the arrows do.
                        Accessible.onIncreaseAction: view.timeline.stepPlayhead(10)
                        Accessible.onDecreaseAction: view.timeline.stepPlayhead(-10)
                        // What it reads as the slider's value: the playhead's second of the edited
                        // video, from its start to its end, in steps of one arrow's move. A value
                        // set through the bus moves the playhead there.
                        readonly property real playheadValue: view.timeline.editedForX(view.timeline.playheadX)
                        property real value: playheadValue
                        onValueChanged: {
                            if (value === playheadValue) return
                            view.timeline.seekEdited(value)
                            value = Qt.binding(() => playheadValue)
                        }
                        readonly property real minimumValue: 0
                        readonly property real maximumValue: view.timeline.editedDuration
                        readonly property real stepSize: view.timeline.editedForX(view.timeline.playheadX + 10) - playheadValue

                        // Inside the ruler: the lanes clip what lies outside it.
                        BrivelFocusRing {
                            anchors.fill: parent
                            anchors.margins: 0
                            visible: parent.activeFocus && !parent.focusedByPointer
                            innerRadius: 0
                        }

                        TimelineRuler {
                            x: scroller.contentX
                            width: scroller.width
                            height: parent.height
                            timeline: view.timeline
                            viewportX: scroller.contentX
                        }
                        MouseArea {
                            property real startX: 0
                            anchors.fill: parent
                            onPressed: mouse => {
                                startX = mouse.x
                                view.timeline.rulerDragChanged(startX, mouse.x, mouse.modifiers & Qt.ShiftModifier)
                            }
                            onPositionChanged: mouse => view.timeline.rulerDragChanged(startX, mouse.x,
                                                                                       mouse.modifiers & Qt.ShiftModifier)
                            onReleased: mouse => view.timeline.rulerDragEnded(startX, mouse.x)
                            onCanceled: view.timeline.rulerDragEnded(startX, startX)
                        }
                    }

                    // The microphone: the waveform, a drag selects a range on the microphone track.
                    Item {
                        objectName: "microphoneLane"
                        visible: view.timeline.hasMicTrack
                        width: parent.width
                        height: 28
                        Accessible.role: Accessible.Graphic
                        Accessible.name: BrivelL10n.tr("timeline.waveform", view.language)

                        WaveformLane {
                            visible: view.timeline.hasMicWaveform
                            x: scroller.contentX
                            width: scroller.width
                            height: parent.height
                            timeline: view.timeline
                            viewportX: scroller.contentX
                        }
                        MouseArea {
                            property real startX: 0
                            anchors.fill: parent
                            enabled: view.timeline.hasMicWaveform
                            onPressed: mouse => {
                                startX = mouse.x
                                view.timeline.microphoneDragChanged(startX, mouse.x)
                            }
                            onPositionChanged: mouse => view.timeline.microphoneDragChanged(startX, mouse.x)
                            onReleased: mouse => view.timeline.microphoneDragEnded(startX, mouse.x)
                        }
                        Rectangle {
                            objectName: "microphoneSelection"
                            visible: view.timeline.microphoneHighlightVisible
                            x: view.timeline.microphoneHighlightX
                            width: view.timeline.microphoneHighlightWidth
                            height: parent.height
                            radius: 4
                            color: Theme.opacity(Theme.accent, 0.12)
                            border.color: Theme.accent
                            border.width: 1
                        }
                    }

                    SegmentLane {
                        width: parent.width
                        timeline: view.timeline
                        contentItem: content
                        viewportX: scroller.contentX
                        viewportWidth: scroller.width
                    }

                    Item {
                        visible: view.timeline.hasTranscript
                        width: parent.width
                        height: 20
                        WordTokenLane {
                            anchors.fill: parent
                            visible: view.timeline.showWordsLane
                            timeline: view.timeline
                            viewportX: scroller.contentX
                            viewportWidth: scroller.width
                            onCurrentWordMoved: (x, width) => {
                                if (x < scroller.contentX)
                                    scroller.contentX = Math.max(0, x - 8)
                                else if (x + width > scroller.contentX + scroller.width)
                                    scroller.contentX = Math.min(scroller.contentWidth - scroller.width,
                                                                 x + width + 8 - scroller.width)
                            }
                        }
                    }

                    Item {
                        width: parent.width
                        height: 22
                        ZoomLane {
                            anchors.fill: parent
                            visible: view.timeline.showZoomLane
                            lane: view.timeline.zoomLane
                            contentItem: content
                        }
                    }

                    PrivacyLane {
                        visible: view.timeline.showPrivacyLane
                        width: parent.width
                        height: view.timeline.privacyLaneHeight
                        lane: view.timeline.privacyLane
                        contentItem: content
                    }
                }

                // The playhead, over everything, taking no input.
                Item {
                    objectName: "playhead"
                    x: view.timeline.playheadX - 5
                    width: 10
                    height: parent.height
                    Accessible.role: Accessible.Indicator
                    Accessible.name: BrivelL10n.tr("timeline.playhead", view.language)

                    Canvas {
                        width: 10
                        height: 6
                        onPaint: {
                            const ctx = getContext("2d")
                            ctx.reset()
                            ctx.fillStyle = Theme.accent
                            ctx.beginPath()
                            ctx.moveTo(0, 0)
                            ctx.lineTo(10, 0)
                            ctx.lineTo(5, 6)
                            ctx.closePath()
                            ctx.fill()
                        }
                    }
                    Rectangle {
                        x: 4
                        y: 6
                        width: 2
                        height: Math.max(parent.height - 6, 0)
                        color: Theme.light.textPrimary
                    }
                }

                // The keyboard follows the pointer onto the timeline: a press anywhere on it (the
                // ruler, a segment, a badge, a bar, the words) gives the focus to the ruler, the
                // playhead's control, so that the arrows then move the playhead and Space plays,
                // and never press a button that had the focus before. Over the lanes, it only
                // watches: their own handlers below still take the press.
                Item {
                    objectName: "focusOnPress"
                    anchors.fill: parent
                    PointHandler {
                        onActiveChanged: if (active) ruler.takeFocusFromPointer()
                    }
                }
            }
        }
    }

    // The top border and the toast of a refused edit.
    Rectangle {
        width: parent.width
        height: 1
        color: Theme.light.line
    }
    Rectangle {
        id: toast
        objectName: "toast"
        readonly property bool shown: view.timeline.toastMessage !== ""
        anchors.horizontalCenter: parent.horizontalCenter
        y: shown ? 4 : -height
        opacity: shown ? 1 : 0
        width: toastText.implicitWidth + 24
        height: toastText.implicitHeight + 12
        radius: height / 2
        color: Theme.light.textPrimary
        Behavior on y { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        Accessible.role: Accessible.AlertMessage
        Accessible.name: toastText.text

        BrivelText {
            id: toastText
            anchors.centerIn: parent
            text: view.timeline.toastMessage
            size: 11
            weight: Font.Medium
            color: "white"
        }
    }
}
