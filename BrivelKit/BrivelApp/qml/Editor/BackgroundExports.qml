import QtQuick
import QtQuick.Layouts
import Brivel

// Exports whose editor was left, along the bottom of the main window: each with its progress and
// a way to cancel it, then its end (the file written, or why it failed) until closed.
ColumnLayout {
    id: strip

    required property var exports

    spacing: 0
    visible: exports.length > 0

    Repeater {
        model: strip.exports
        delegate: ColumnLayout {
            id: row

            required property var modelData
            readonly property ExportViewModel exportModel: modelData
            readonly property string phase: exportModel ? exportModel.phaseName : "idle"

            Layout.fillWidth: true
            spacing: 0

            Separator { Layout.fillWidth: true }
            RowLayout {
                objectName: "backgroundExport"
                Layout.fillWidth: true
                Layout.leftMargin: Theme.spacing.lg
                Layout.rightMargin: Theme.spacing.lg
                Layout.topMargin: Theme.spacing.sm
                Layout.bottomMargin: Theme.spacing.sm
                spacing: Theme.spacing.md

                BrivelProgressBar {
                    objectName: "backgroundExportProgress"
                    visible: row.phase === "exporting"
                    Layout.fillWidth: true
                    title: BrivelL10n.format("export.exportingFile", [row.exportModel.fileName], BrivelL10n.language)
                    progress: row.exportModel.progress
                }
                BrivelText {
                    objectName: "backgroundExportEnd"
                    visible: row.phase === "done" || row.phase === "failed"
                    Layout.fillWidth: true
                    text: row.phase === "done"
                          ? BrivelL10n.format("export.savedTo", [row.exportModel.outputPath], BrivelL10n.language)
                          : row.exportModel.failureMessage
                    size: 13
                    color: row.phase === "failed" ? Theme.light.danger : Theme.light.textPrimary
                    elide: Text.ElideMiddle
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                BrivelButton {
                    visible: row.phase === "exporting"
                    text: BrivelL10n.tr("export.cancelAction", BrivelL10n.language)
                    style: SecondaryButtonStyle {}
                    onClicked: row.exportModel.cancel()
                }
                BrivelButton {
                    visible: row.phase === "done" || row.phase === "failed"
                    text: BrivelL10n.tr("export.close", BrivelL10n.language)
                    style: SecondaryButtonStyle {}
                    onClicked: row.exportModel.dismiss()
                }
            }
        }
    }
}
