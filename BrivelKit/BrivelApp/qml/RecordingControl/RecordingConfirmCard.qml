import QtQuick
import QtQuick.Layouts
import Brivel

// The question asked before a running take is deleted or restarted, filling its dialog window:
// the destructive answer first, the other one keeps recording. Escape keeps recording too.
Rectangle {
    id: root

    required property RecordingQuestion question
    readonly property string language: BrivelL10n.language

    implicitWidth: 360
    implicitHeight: column.implicitHeight + 2 * Theme.spacing.md
    color: Theme.light.surface
    focus: true
    Keys.onEscapePressed: root.question.answer(false)

    ColumnLayout {
        id: column
        x: Theme.spacing.md
        y: Theme.spacing.md
        width: root.width - 2 * Theme.spacing.md
        spacing: Theme.spacing.row

        RowLayout {
            Layout.fillWidth: true
            spacing: Theme.spacing.sm
            BrivelSymbol {
                name: "exclamationmark.triangle.fill"
                size: 18
                color: Theme.color("#F5A623")
            }
            BrivelText {
                objectName: "confirmTitle"
                Layout.fillWidth: true
                text: BrivelL10n.tr(root.question.questionKey, root.language)
                size: 15
                weight: Font.DemiBold
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
        BrivelText {
            objectName: "confirmMessage"
            Layout.fillWidth: true
            visible: root.question.messageKey !== ""
            text: root.question.messageKey !== "" ? BrivelL10n.tr(root.question.messageKey, root.language) : ""
            size: 12
            color: Theme.light.textSecondary
            wrapMode: Text.Wrap
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: Theme.spacing.sm
            spacing: Theme.spacing.sm
            BrivelButton {
                id: confirmButton
                objectName: "confirmButton"
                Layout.fillWidth: true
                focus: true
                text: BrivelL10n.tr(root.question.confirmKey, root.language)
                style: PrimaryButtonStyle { tint: Theme.light.danger }
                onClicked: root.question.answer(true)
            }
            BrivelButton {
                objectName: "keepButton"
                Layout.fillWidth: true
                text: BrivelL10n.tr(root.question.keepKey, root.language)
                style: SecondaryButtonStyle {}
                onClicked: root.question.answer(false)
            }
        }
    }
}
