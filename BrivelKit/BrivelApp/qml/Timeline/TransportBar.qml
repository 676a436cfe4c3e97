import QtQuick
import QtQuick.Layouts
import Brivel

// The strip above the timeline. Top row: to start, play or pause, to end, the playback
// speed, the time readout and the timeline zoom. Bottom row: the track, split, delete, the
// segment actions and clearing a selected range. Narrow bars leave out the speed (350 pt or
// less) and the zoom (620 or less) and show the split group as icons.
Item {
    id: bar

    required property TransportBarViewModel model
    readonly property string language: BrivelL10n.language

    implicitHeight: bar.model.barHeight

    Rectangle {
        anchors.fill: parent
        color: Theme.light.surface
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "topRow"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            spacing: 10

            BrivelButton {
                objectName: "toStart"
                symbol: "backward.end.fill"
                style: CircularSecondaryButtonStyle { diameter: 28 }
                Accessible.name: BrivelL10n.tr("transport.toStart", bar.language)
                onClicked: bar.model.toStart()
                BrivelToolTip { text: parent.Accessible.name; visible: parent.hovered }
            }
            BrivelButton {
                objectName: "playPause"
                symbol: bar.model.isPlaying ? "pause.fill" : "play.fill"
                style: CircularAccentButtonStyle { diameter: 36 }
                Accessible.name: BrivelL10n.tr(bar.model.isPlaying ? "editor.pause" : "editor.play", bar.language)
                onClicked: bar.model.togglePlay()
                BrivelToolTip { text: parent.Accessible.name; visible: parent.hovered }
            }
            BrivelButton {
                objectName: "toEnd"
                symbol: "forward.end.fill"
                style: CircularSecondaryButtonStyle { diameter: 28 }
                Accessible.name: BrivelL10n.tr("transport.toEnd", bar.language)
                onClicked: bar.model.toEnd()
                BrivelToolTip { text: parent.Accessible.name; visible: parent.hovered }
            }
            BrivelButton {
                id: speedButton
                objectName: "speedMenu"
                visible: bar.width > 350
                text: bar.model.speedText
                trailingSymbol: "chevron.down"
                style: CompactButtonStyle {}
                Accessible.name: BrivelL10n.tr("transport.speed", bar.language)
                onClicked: bar.model.openPanel("playbackSpeed")
                BrivelToolTip { text: parent.Accessible.name; visible: parent.hovered }

                TransportPopover {
                    shown: bar.model.activePanel === "playbackSpeed"
                    onDismissed: bar.model.panelDismissed("playbackSpeed")
                    padding: 14
                    contentItem: ColumnLayout {
                        spacing: 12
                        PanelTitle { text: BrivelL10n.tr("transport.speed", bar.language) }
                        RowLayout {
                            spacing: 6
                            Repeater {
                                model: bar.model.playbackSpeeds
                                SpeedChip {
                                    required property var modelData
                                    text: modelData.label
                                    selected: Math.abs(bar.model.playbackRate - modelData.value) < 1e-6
                                    onClicked: bar.model.choosePlaybackRate(modelData.value)
                                }
                            }
                        }
                    }
                }
            }
            BrivelText {
                objectName: "timeReadout"
                text: bar.model.timeText
                size: 12
                weight: Font.Medium
                monospaced: true
                color: Theme.light.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Item { Layout.fillWidth: true }
            RowLayout {
                objectName: "zoomControl"
                visible: bar.width > 620
                spacing: Theme.spacing.sm
                BrivelText {
                    text: BrivelL10n.tr("transport.zoom", bar.language)
                    size: 12
                    weight: Font.Medium
                    color: Theme.light.textSecondary
                }
                BrivelSlider {
                    objectName: "zoomSlider"
                    Layout.preferredWidth: 84
                    from: 1
                    to: 4
                    step: 0.5
                    value: bar.model.timelineScale
                    accessibleName: BrivelL10n.tr("transport.zoom", bar.language)
                    accessibleValue: zoomText.text
                    onMoved: bar.model.timelineScale = value
                }
                BrivelText {
                    id: zoomText
                    Layout.preferredWidth: 38
                    horizontalAlignment: Text.AlignRight
                    text: bar.model.timelineScaleText
                    size: 11
                    monospaced: true
                    color: Theme.light.textSecondary
                }
            }
        }

        Separator { Layout.fillWidth: true }

        RowLayout {
            objectName: "bottomRow"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            spacing: 8

            BrivelButton {
                objectName: "trackSelector"
                text: BrivelL10n.tr(bar.model.selectedTrack === "microphone" ? "transport.track.microphone"
                                    : bar.model.selectedTrack === "screen" ? "transport.track.screen"
                                                                           : "transport.track.all", bar.language)
                symbol: bar.model.selectedTrack === "microphone" ? "waveform"
                        : bar.model.selectedTrack === "screen" ? "rectangle.on.rectangle" : "square.stack.3d.up"
                trailingSymbol: "chevron.down"
                style: CompactButtonStyle {}
                Accessible.name: BrivelL10n.tr("transport.track", bar.language)
                Accessible.description: text
                onClicked: bar.model.openPanel("track")

                TransportPopover {
                    shown: bar.model.activePanel === "track"
                    onDismissed: bar.model.panelDismissed("track")
                    contentItem: ColumnLayout {
                        width: 190
                        spacing: 4
                        PanelTitle { text: BrivelL10n.tr("transport.track", bar.language) }
                        Repeater {
                            model: [{ raw: "all", titleKey: "transport.track.all", symbol: "square.stack.3d.up" },
                                    { raw: "screen", titleKey: "transport.track.screen", symbol: "rectangle.on.rectangle" },
                                    { raw: "microphone", titleKey: "transport.track.microphone", symbol: "waveform" }]
                            PanelAction {
                                required property var modelData
                                Layout.fillWidth: true
                                Layout.preferredWidth: 190
                                text: BrivelL10n.tr(modelData.titleKey, bar.language)
                                symbol: modelData.symbol
                                selected: bar.model.selectedTrack === modelData.raw
                                onClicked: bar.model.chooseTrack(modelData.raw)
                            }
                        }
                    }
                }
            }

            // Split, delete and the segment actions: texts when they fit, else icons.
            Item {
                id: splitGroup
                objectName: "splitGroup"
                Layout.fillWidth: true
                Layout.preferredHeight: 30
                readonly property bool compact: wide.implicitWidth > width

                RowLayout {
                    id: wide
                    visible: !splitGroup.compact
                    spacing: 8
                    anchors.verticalCenter: parent.verticalCenter
                    BrivelButton {
                        objectName: "split"
                        text: BrivelL10n.tr("transport.split", bar.language)
                        style: CompactButtonStyle {}
                        onClicked: bar.model.split()
                    }
                    BrivelButton {
                        objectName: "delete"
                        enabled: bar.model.canDelete
                        text: BrivelL10n.tr("transport.delete", bar.language)
                        style: CompactButtonStyle {}
                        onClicked: bar.model.deleteSelection()
                        BrivelToolTip {
                            text: BrivelL10n.tr(bar.model.selectedTrack === "microphone" ? "transport.deleteHint.microphone"
                                                : bar.model.selectedTrack === "screen" ? "transport.deleteHint.screen"
                                                                                       : "transport.deleteHint.all",
                                                bar.language)
                            visible: parent.hovered
                        }
                    }
                    BrivelButton {
                        id: actionsButton
                        objectName: "segmentActions"
                        enabled: bar.model.canReplaceSelection
                        text: BrivelL10n.tr("transport.fragmentActions", bar.language)
                        symbol: "ellipsis.circle"
                        trailingSymbol: "chevron.down"
                        style: CompactButtonStyle {}
                        onClicked: bar.model.openPanel("segment")
                    }
                }
                RowLayout {
                    visible: splitGroup.compact
                    spacing: 8
                    anchors.verticalCenter: parent.verticalCenter
                    BrivelButton {
                        symbol: "scissors"
                        style: CompactButtonStyle {}
                        Accessible.name: BrivelL10n.tr("transport.split", bar.language)
                        onClicked: bar.model.split()
                    }
                    BrivelButton {
                        enabled: bar.model.canDelete
                        symbol: "trash"
                        style: CompactButtonStyle {}
                        Accessible.name: BrivelL10n.tr("transport.delete", bar.language)
                        onClicked: bar.model.deleteSelection()
                    }
                    BrivelButton {
                        enabled: bar.model.canReplaceSelection
                        symbol: "ellipsis.circle"
                        style: CompactButtonStyle {}
                        Accessible.name: BrivelL10n.tr("transport.fragmentActions", bar.language)
                        onClicked: bar.model.openPanel("segment")
                    }
                }

                TransportPopover {
                    objectName: "segmentPopover"
                    shown: bar.model.activePanel === "segment"
                    onDismissed: bar.model.panelDismissed("segment")
                    contentItem: SegmentPanel { model: bar.model }
                }
            }

            BrivelButton {
                objectName: "clearSelection"
                visible: bar.model.hasRange
                symbol: "xmark.circle"
                style: CompactButtonStyle {}
                Accessible.name: BrivelL10n.tr("transport.clearSelection", bar.language)
                onClicked: bar.model.clearRange()
                BrivelToolTip { text: parent.Accessible.name; visible: parent.hovered }
            }
        }
    }

    Rectangle {
        width: parent.width
        height: 1
        color: Theme.light.line
    }
}
