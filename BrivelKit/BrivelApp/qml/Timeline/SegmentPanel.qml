import QtQuick
import QtQuick.Layouts
import Brivel

// The segment actions popover: replace the video, record a voice-over, remove the voice, freeze
// the video; for a selected segment restore its video, mute or unmute it and set its speed; and
// re-record the take over the selection.
ColumnLayout {
    id: panel

    required property TransportBarViewModel model
    readonly property string language: BrivelL10n.language

    width: 316
    spacing: 3

    RowLayout {
        Layout.fillWidth: true
        PanelTitle { text: BrivelL10n.tr("transport.fragmentActions", panel.language) }
        Item { Layout.fillWidth: true }
        BrivelText {
            objectName: "panelRange"
            visible: panel.model.panelRangeText !== ""
            text: panel.model.panelRangeText
            size: 11
            weight: Font.Medium
            monospaced: true
            color: Theme.light.textSecondary
            rightPadding: 8
        }
    }
    PanelAction {
        Layout.fillWidth: true
        text: BrivelL10n.tr("transport.replaceVideo", panel.language)
        symbol: "video.badge.plus"
        onClicked: panel.model.replaceVideo()
    }
    PanelAction {
        objectName: "recordVoice"
        Layout.fillWidth: true
        text: BrivelL10n.tr("transport.recordVoice", panel.language)
        symbol: "mic"
        onClicked: panel.model.recordVoice()
    }
    PanelAction {
        Layout.fillWidth: true
        text: BrivelL10n.tr("transport.removeVoice", panel.language)
        symbol: "waveform.slash"
        onClicked: panel.model.removeVoice()
    }
    PanelAction {
        Layout.fillWidth: true
        text: BrivelL10n.tr("transport.freezeVideo", panel.language)
        symbol: "pause.rectangle"
        onClicked: panel.model.freezeVideo()
    }
    ColumnLayout {
        visible: panel.model.hasSelectedSegment
        Layout.fillWidth: true
        spacing: 3
        PanelAction {
            visible: panel.model.canRestoreVideo
            Layout.fillWidth: true
            text: BrivelL10n.tr("transport.restoreVideo", panel.language)
            symbol: "arrow.uturn.backward"
            onClicked: panel.model.restoreVideo()
        }
        Separator { Layout.fillWidth: true; Layout.topMargin: 6; Layout.bottomMargin: 6 }
        PanelAction {
            Layout.fillWidth: true
            text: BrivelL10n.tr(panel.model.selectedSegmentMuted ? "transport.unmuteSegment" : "transport.muteSegment",
                                panel.language)
            symbol: panel.model.selectedSegmentMuted ? "speaker.wave.2" : "speaker.slash"
            onClicked: panel.model.toggleSegmentMute()
        }
        PanelTitle { text: BrivelL10n.tr("transport.segmentSpeed", panel.language) }
        RowLayout {
            Layout.leftMargin: 6
            Layout.rightMargin: 6
            Layout.bottomMargin: 5
            spacing: 4
            Repeater {
                model: panel.model.segmentSpeeds
                SpeedChip {
                    required property var modelData
                    text: modelData.label
                    selected: panel.model.selectedSegmentSpeed === modelData.value
                    onClicked: panel.model.chooseSegmentSpeed(modelData.value)
                }
            }
        }
    }
    Separator { Layout.fillWidth: true; Layout.topMargin: 6; Layout.bottomMargin: 6 }
    PanelAction {
        objectName: "replaceTake"
        Layout.fillWidth: true
        text: BrivelL10n.tr("transport.replaceTake", panel.language)
        symbol: "arrow.triangle.2.circlepath"
        onClicked: panel.model.replaceTake()
    }
}
