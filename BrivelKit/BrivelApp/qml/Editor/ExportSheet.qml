import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The sheet over the editor while an export is shown: its progress with a cancel button; when it
// is done, show in folder, the Google Drive upload with its link, and close; when it failed, the
// reason and close. Closing the sheet returns the export to idle.
T.Popup {
    id: sheet

    property ExportViewModel exportModel: null
    property GoogleDriveController driveController: null
    signal openDriveSettings()

    readonly property int phase: exportModel ? exportModel.phase : ExportViewModel.Idle
    readonly property ExportSheetModel actions: sheetModel

    ExportSheetModel {
        id: sheetModel
        exportModel: sheet.exportModel
        driveController: sheet.driveController
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    visible: phase !== ExportViewModel.Idle
    padding: 32
    width: 320 + leftPadding + rightPadding
    closePolicy: phase === ExportViewModel.Exporting ? T.Popup.NoAutoClose : T.Popup.CloseOnEscape
    onClosed: if (exportModel && phase !== ExportViewModel.Exporting) exportModel.dismiss()

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.28) }

    background: Rectangle {
        radius: Theme.radius.card
        color: Theme.light.surface
        border.width: 1
        border.color: Theme.light.line
    }

    contentItem: ColumnLayout {
        spacing: Theme.spacing.md

        BrivelText {
            objectName: "sheetTitle"
            Layout.fillWidth: true
            visible: sheet.phase !== ExportViewModel.Failed
            horizontalAlignment: Text.AlignHCenter
            text: BrivelL10n.tr(sheet.phase === ExportViewModel.Done ? "export.done" : "export.video",
                                BrivelL10n.language)
            size: 17
            weight: Font.DemiBold
            wrapMode: Text.Wrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        // Exporting
        BrivelProgressBar {
            objectName: "exportProgress"
            visible: sheet.phase === ExportViewModel.Exporting
            Layout.fillWidth: true
            title: BrivelL10n.tr("export.renderingFrames", BrivelL10n.language)
            progress: sheet.exportModel ? sheet.exportModel.progress : 0
        }
        BrivelButton {
            objectName: "cancelExportButton"
            visible: sheet.phase === ExportViewModel.Exporting
            text: BrivelL10n.tr("export.cancelAction", BrivelL10n.language)
            style: SecondaryButtonStyle {}
            onClicked: sheet.exportModel.cancel()
        }

        // Done
        BrivelText {
            objectName: "exportedFileName"
            visible: sheet.phase === ExportViewModel.Done
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: sheet.exportModel ? sheet.exportModel.outputFileName : ""
            size: 12
            color: Theme.light.textSecondary
            elide: Text.ElideMiddle
        }
        BrivelButton {
            objectName: "showInFolderButton"
            visible: sheet.phase === ExportViewModel.Done
            text: BrivelL10n.tr("export.showInFinder", BrivelL10n.language)
            style: PrimaryButtonStyle { tint: Theme.accent }
            onClicked: sheetModel.showInFolder()
        }
        ColumnLayout {
            objectName: "driveSection"
            visible: sheet.phase === ExportViewModel.Done
                     && sheetModel.driveSection !== ExportSheetModel.Unavailable
            Layout.fillWidth: true
            spacing: Theme.spacing.sm

            BrivelButton {
                objectName: "uploadDriveButton"
                visible: sheetModel.driveSection === ExportSheetModel.Upload
                text: BrivelL10n.tr("export.uploadDrive", BrivelL10n.language)
                style: SecondaryButtonStyle {}
                onClicked: sheetModel.uploadToDrive()
            }
            BrivelText {
                visible: sheetModel.driveSection === ExportSheetModel.Connect
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: BrivelL10n.tr("export.connectDrive", BrivelL10n.language)
                size: 12
                color: Theme.light.textSecondary
                wrapMode: Text.Wrap
            }
            BrivelButton {
                visible: sheetModel.driveSection === ExportSheetModel.Connect
                text: BrivelL10n.tr("export.openSettings", BrivelL10n.language)
                style: SecondaryButtonStyle {}
                onClicked: {
                    sheet.close()
                    sheet.openDriveSettings()
                }
            }
            BrivelProgressBar {
                visible: sheetModel.driveSection === ExportSheetModel.Running
                Layout.fillWidth: true
                title: BrivelL10n.tr("export.uploadDrive", BrivelL10n.language)
                progress: sheetModel.driveFraction
            }
            BrivelButton {
                visible: sheetModel.driveSection === ExportSheetModel.Running
                text: BrivelL10n.tr("settings.cancel", BrivelL10n.language)
                style: SecondaryButtonStyle {}
                onClicked: sheetModel.cancelDriveUpload()
            }
            BrivelText {
                visible: sheetModel.driveSection === ExportSheetModel.Done
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: BrivelL10n.tr(sheetModel.linkCopied ? "export.linkCopied" : "export.uploadedDrive",
                                    BrivelL10n.language)
                size: 12
                color: Theme.light.textSecondary
                wrapMode: Text.Wrap
            }
            BrivelButton {
                visible: sheetModel.driveSection === ExportSheetModel.Done
                text: BrivelL10n.tr("export.open", BrivelL10n.language)
                style: SecondaryButtonStyle {}
                onClicked: sheetModel.openLink()
            }
            BrivelText {
                visible: sheetModel.driveSection === ExportSheetModel.Failed
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: sheetModel.driveFailure
                size: 12
                color: Theme.light.danger
                wrapMode: Text.Wrap
            }
            BrivelButton {
                visible: sheetModel.driveSection === ExportSheetModel.Failed
                text: BrivelL10n.tr("export.retry", BrivelL10n.language)
                style: SecondaryButtonStyle {}
                onClicked: sheetModel.uploadToDrive()
            }
        }

        // Failed
        BrivelText {
            objectName: "exportFailure"
            visible: sheet.phase === ExportViewModel.Failed
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: sheet.exportModel ? sheet.exportModel.failureMessage : ""
            size: 13
            wrapMode: Text.Wrap
        }

        BrivelButton {
            objectName: "closeExportButton"
            visible: sheet.phase !== ExportViewModel.Exporting
            text: BrivelL10n.tr("export.close", BrivelL10n.language)
            style: SecondaryButtonStyle {}
            onClicked: sheet.close()
        }
    }
}
