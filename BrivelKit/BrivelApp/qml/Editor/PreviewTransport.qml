import QtQuick
import QtQuick.Layouts
import Brivel

// Play and pause with the playhead's time, under the preview until the timeline docks in its place.
Rectangle {
    id: transport

    required property EditorWindowModel editorWindow
    readonly property EditorViewModel editor: editorWindow.editor
    readonly property PlayerController player: editorWindow.player

    function clock(seconds) {
        const whole = Math.max(0, Math.floor(seconds))
        const minutes = Math.floor(whole / 60)
        const rest = whole % 60
        return minutes + ":" + (rest < 10 ? "0" : "") + rest
    }

    implicitHeight: 56
    color: Theme.light.surface

    Separator {
        anchors.top: parent.top
        width: parent.width
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.spacing.md
        anchors.rightMargin: Theme.spacing.md
        spacing: Theme.spacing.sm

        BrivelButton {
            objectName: "playButton"
            symbol: transport.player.isPlaying ? "pause.fill" : "play.fill"
            Accessible.name: BrivelL10n.tr(transport.player.isPlaying ? "editor.pause" : "editor.play",
                                           BrivelL10n.language)
            style: CircularSecondaryButtonStyle { diameter: 36 }
            onClicked: transport.player.isPlaying ? transport.player.pause() : transport.player.play()
        }
        BrivelText {
            objectName: "playheadTime"
            text: transport.clock(transport.editor.playheadEdited) + " / " + transport.clock(transport.editor.editedDuration)
            size: 12
            monospaced: true
            color: Theme.light.textSecondary
        }
        Item { Layout.fillWidth: true }
    }
}
