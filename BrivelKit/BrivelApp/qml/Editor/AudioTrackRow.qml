import QtQuick
import QtQuick.Layouts
import Brivel

// One recorded audio track of the audio tool: its symbol and title with a mute switch, then the
// volume slider (0 to 200 %); a track that was not recorded says so and cannot be changed.
ColumnLayout {
    id: row

    property string title: ""
    property string icon: ""
    property bool available: true
    property bool muted: false
    property real gain: 1
    property string valueText: ""

    signal mutedToggled(bool value)
    signal gainMoved(real value)

    spacing: Theme.spacing.sm
    enabled: available

    RowLayout {
        Layout.fillWidth: true
        spacing: Theme.spacing.sm

        BrivelSymbol {
            Layout.preferredWidth: 20
            name: row.icon
            size: 15
            color: row.available ? Theme.light.textPrimary : Theme.light.disabled
        }
        BrivelText {
            Layout.fillWidth: true
            text: row.title
            size: 13
            weight: Font.DemiBold
            elide: Text.ElideRight
        }
        BrivelToggle {
            objectName: "muteToggle"
            text: BrivelL10n.tr("effects.mute", BrivelL10n.language)
            Accessible.name: row.title + ": " + text
            checked: row.muted
            onToggled: row.mutedToggled(checked)
        }
    }
    BrivelLabeledSlider {
        objectName: "volumeSlider"
        visible: row.available
        Layout.fillWidth: true
        title: BrivelL10n.tr("effects.volume", BrivelL10n.language)
        valueText: row.valueText
        from: 0
        to: 2
        step: 0.05
        value: row.gain
        onMoved: value => row.gainMoved(value)
    }
    BrivelText {
        objectName: "notRecorded"
        visible: !row.available
        Layout.fillWidth: true
        text: BrivelL10n.tr("effects.trackNotRecorded", BrivelL10n.language)
        size: 11
        color: Theme.light.textMuted
        wrapMode: Text.Wrap
    }
}
