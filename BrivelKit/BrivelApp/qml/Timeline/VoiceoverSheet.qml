import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The voice-over sheet over the editor: title, explanation, the "elapsed / length s" readout with
// its bar, an error in red, and Cancel with Start, Stop or Save. Escape closes it unless a take is
// being recorded. Closing it in any way tells the model, which deletes an unsaved take.
T.Popup {
    id: sheet

    required property VoiceoverViewModel model
    readonly property string language: BrivelL10n.language

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    padding: 24
    width: 460
    // A template popup has no size of its own: without this the card is not drawn and the
    // content hangs below the popup's centre.
    implicitHeight: contentHeight + topPadding + bottomPadding
    closePolicy: sheet.model.recording ? T.Popup.NoAutoClose : T.Popup.CloseOnEscape
    onClosed: sheet.model.dismissed()

    Connections {
        target: sheet.model
        function onCloseRequested() { sheet.close() }
    }

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.28) }

    background: Rectangle {
        radius: Theme.radius.card
        color: Theme.light.surface
        border.width: 1
        border.color: Theme.light.line
    }

    contentItem: ColumnLayout {
        spacing: 16

        BrivelText {
            Layout.fillWidth: true
            text: BrivelL10n.tr("voiceover.title", sheet.language)
            size: 17
            weight: Font.Bold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        BrivelText {
            Layout.fillWidth: true
            text: BrivelL10n.tr("voiceover.explanation", sheet.language)
            size: 13
            color: Theme.light.textSecondary
            wrapMode: Text.Wrap
        }
        BrivelText {
            objectName: "readout"
            text: sheet.model.readout
            size: 22
            weight: Font.DemiBold
            monospaced: true
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item {
            Layout.fillWidth: true
            implicitHeight: 6
            Accessible.role: Accessible.ProgressBar
            Accessible.name: BrivelL10n.tr("voiceover.progress", sheet.language)
            Accessible.description: sheet.model.readout
            Rectangle {
                anchors.fill: parent
                radius: 3
                color: Theme.light.line
            }
            Rectangle {
                width: parent.width * (sheet.model.duration > 0
                                       ? Math.min(sheet.model.elapsed, sheet.model.duration) / sheet.model.duration : 0)
                height: parent.height
                radius: 3
                color: Theme.accent
            }
        }
        BrivelText {
            objectName: "error"
            Layout.fillWidth: true
            visible: sheet.model.error !== ""
            text: sheet.model.error
            size: 12
            color: Theme.danger
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacing.sm
            BrivelButton {
                objectName: "cancel"
                text: BrivelL10n.tr("voiceover.cancel", sheet.language)
                style: SecondaryButtonStyle {}
                onClicked: sheet.model.cancel()
            }
            Item { Layout.fillWidth: true }
            BrivelButton {
                objectName: "action"
                readonly property string role: sheet.model.recording ? "stop" : (sheet.model.ready ? "save" : "start")
                text: BrivelL10n.tr(role === "stop" ? "voiceover.stop" : role === "save" ? "voiceover.save" : "voiceover.start",
                                    sheet.language)
                enabled: role === "stop" || !sheet.model.starting
                style: role === "stop" ? secondary : primary
                onClicked: role === "stop" ? sheet.model.stop() : role === "save" ? sheet.model.save() : sheet.model.start()
                SecondaryButtonStyle { id: secondary }
                PrimaryButtonStyle { id: primary; tint: Theme.accent }
            }
        }
    }
}
