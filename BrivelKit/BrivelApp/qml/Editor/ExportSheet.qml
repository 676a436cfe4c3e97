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

    readonly property string phase: exportModel ? exportModel.phaseName : "idle"
    readonly property ExportSheetModel actions: sheetModel

    // The exported file offered to Brivel Cloud, uploaded when the user asks.
    CloudUploadDialog {
        id: cloudSheet
        file: sheet.exportModel && sheet.phase === "done" ? sheet.exportModel.outputPath : ""
    }

    ExportSheetModel {
        id: sheetModel
        exportModel: sheet.exportModel
        driveController: sheet.driveController
    }

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    // Shown while the export's phase is not idle.
    onPhaseChanged: {
        if (phase === "idle") close()
        else open()
    }
    padding: 32
    implicitWidth: 320 + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    closePolicy: phase === "exporting" ? T.Popup.NoAutoClose : T.Popup.CloseOnEscape
    onClosed: if (exportModel && phase !== "exporting") exportModel.dismiss()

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
            visible: sheet.phase !== "failed"
            horizontalAlignment: Text.AlignHCenter
            text: BrivelL10n.tr(sheet.phase === "done" ? "export.done" : "export.video",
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
            visible: sheet.phase === "exporting"
            Layout.fillWidth: true
            title: BrivelL10n.tr("export.renderingFrames", BrivelL10n.language)
            progress: sheet.exportModel ? sheet.exportModel.progress : 0
        }
        BrivelButton {
            objectName: "cancelExportButton"
            visible: sheet.phase === "exporting"
            text: BrivelL10n.tr("export.cancelAction", BrivelL10n.language)
            style: SecondaryButtonStyle {}
            onClicked: sheet.exportModel.cancel()
        }

        // Done
        BrivelText {
            objectName: "exportedFileName"
            visible: sheet.phase === "done"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: sheet.exportModel ? sheet.exportModel.outputFileName : ""
            size: 12
            color: Theme.light.textSecondary
            elide: Text.ElideMiddle
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        BrivelButton {
            objectName: "showInFolderButton"
            visible: sheet.phase === "done"
            text: BrivelL10n.tr("export.showInFinder", BrivelL10n.language)
            style: PrimaryButtonStyle { tint: Theme.accent }
            onClicked: sheetModel.showInFolder()
        }
        ColumnLayout {
            objectName: "driveSection"
            visible: sheet.phase === "done"
                     && sheetModel.driveSectionName !== "unavailable"
            Layout.fillWidth: true
            spacing: Theme.spacing.sm

            BrivelButton {
                objectName: "uploadDriveButton"
                visible: sheetModel.driveSectionName === "upload"
                text: BrivelL10n.tr("export.uploadDrive", BrivelL10n.language)
                style: SecondaryButtonStyle {}
                onClicked: sheetModel.uploadToDrive()
            }
            BrivelText {
                visible: sheetModel.driveSectionName === "connect"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: BrivelL10n.tr("export.connectDrive", BrivelL10n.language)
                size: 12
                color: Theme.light.textSecondary
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            BrivelText {
                objectName: "driveNotSetUp"
                visible: sheetModel.driveSectionName === "notSetUp"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: BrivelL10n.tr("export.driveNotAvailable", BrivelL10n.language)
                size: 12
                color: Theme.light.textSecondary
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            BrivelButton {
                visible: sheetModel.driveSectionName === "connect"
                text: BrivelL10n.tr("export.openSettings", BrivelL10n.language)
                style: SecondaryButtonStyle {}
                onClicked: {
                    sheet.close()
                    sheet.openDriveSettings()
                }
            }
            BrivelProgressBar {
                visible: sheetModel.driveSectionName === "running"
                Layout.fillWidth: true
                title: BrivelL10n.tr("export.uploadDrive", BrivelL10n.language)
                progress: sheetModel.driveFraction
            }
            BrivelButton {
                visible: sheetModel.driveSectionName === "running"
                text: BrivelL10n.tr("settings.cancel", BrivelL10n.language)
                style: SecondaryButtonStyle {}
                onClicked: sheetModel.cancelDriveUpload()
            }
            BrivelText {
                visible: sheetModel.driveSectionName === "done"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: BrivelL10n.tr(sheetModel.linkCopied ? "export.linkCopied" : "export.uploadedDrive",
                                    BrivelL10n.language)
                size: 12
                color: Theme.light.textSecondary
                wrapMode: Text.Wrap
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            BrivelButton {
                visible: sheetModel.driveSectionName === "done"
                text: BrivelL10n.tr("export.open", BrivelL10n.language)
                style: SecondaryButtonStyle {}
                onClicked: sheetModel.openLink()
            }
            BrivelText {
                visible: sheetModel.driveSectionName === "failed"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: sheetModel.driveFailure
                size: 12
                color: Theme.light.danger
                wrapMode: Text.Wrap
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            BrivelButton {
                visible: sheetModel.driveSectionName === "failed"
                text: BrivelL10n.tr("export.retry", BrivelL10n.language)
                style: SecondaryButtonStyle {}
                onClicked: sheetModel.uploadToDrive()
            }
        }

        BrivelButton {
            objectName: "cloudUploadButton"
            visible: sheet.phase === "done"
            text: BrivelL10n.tr("cloud.upload", BrivelL10n.language)
            style: SecondaryButtonStyle {}
            onClicked: cloudSheet.open()
        }

        // Failed
        BrivelText {
            objectName: "exportFailure"
            visible: sheet.phase === "failed"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: sheet.exportModel ? sheet.exportModel.failureMessage : ""
            size: 13
            wrapMode: Text.Wrap
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        BrivelButton {
            objectName: "closeExportButton"
            visible: sheet.phase !== "exporting"
            text: BrivelL10n.tr("export.close", BrivelL10n.language)
            style: SecondaryButtonStyle {}
            onClicked: sheet.close()
        }
    }
}
