import QtQuick
import QtQuick.Layouts
import Brivel

// The accounts page: Brivel Cloud (the cloud sheet, embedded) and Google Drive (the connection
// of the application's Drive controller, with connect and disconnect).
ScreenPageContainer {
    id: page

    property GoogleDriveController driveController: null
    readonly property AccountsScreenModel model: accounts

    title: BrivelL10n.tr("accounts.title", BrivelL10n.language)

    AccountsScreenModel {
        id: accounts
        driveController: page.driveController
    }
    BrivelCloudSheetModel {
        id: cloudSheet
        embedded: true
        Component.onCompleted: appeared()
        Component.onDestruction: disappeared()
    }

    ScreenSectionCard {
        title: "Brivel Cloud"
        BrivelCloudSheet {
            objectName: "cloudCard"
            width: parent.width
            model: cloudSheet
        }
    }

    ScreenSectionCard {
        title: BrivelL10n.tr("accounts.googleDrive", BrivelL10n.language)
        Column {
            objectName: "driveCard"
            width: parent.width
            spacing: Theme.spacing.md

            Row {
                width: parent.width
                spacing: Theme.spacing.row
                Rectangle {
                    id: badge
                    anchors.verticalCenter: parent.verticalCenter
                    width: 36
                    height: 36
                    radius: Theme.radius.control
                    color: Theme.light.sunken
                    BrivelText {
                        anchors.centerIn: parent
                        text: "G"
                        size: 14
                        weight: Font.DemiBold
                    }
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - badge.width - parent.spacing
                    spacing: Theme.spacing.xs
                    BrivelText {
                        text: BrivelL10n.tr("accounts.googleDrive", BrivelL10n.language)
                        size: 14
                        weight: Font.DemiBold
                    }
                    BrivelText {
                        width: parent.width
                        text: BrivelL10n.tr("accounts.driveHint", BrivelL10n.language)
                        size: 12
                        color: Theme.light.textSecondary
                        wrapMode: Text.Wrap
                    }
                }
            }
            Separator { width: parent.width }

            Row {
                objectName: "driveReading"
                visible: accounts.driveRow === "reading"
                spacing: Theme.spacing.sm
                IndeterminateBar {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 48
                    Accessible.name: BrivelL10n.tr("accounts.reading", BrivelL10n.language)
                }
                BrivelText {
                    text: BrivelL10n.tr("accounts.reading", BrivelL10n.language)
                    size: 12
                    color: Theme.light.textMuted
                }
            }
            Column {
                objectName: "driveDisconnected"
                visible: accounts.driveRow === "disconnected"
                spacing: Theme.spacing.sm
                BrivelText {
                    text: BrivelL10n.tr("accounts.notConnected", BrivelL10n.language)
                    size: 12
                    color: Theme.light.textMuted
                }
                BrivelButton {
                    objectName: "connectDriveButton"
                    text: BrivelL10n.tr("accounts.connect", BrivelL10n.language)
                    style: PrimaryButtonStyle { tint: Theme.accent; keepsLabelWidth: true }
                    onClicked: accounts.connectDrive()
                }
            }
            Row {
                objectName: "driveConnecting"
                visible: accounts.driveRow === "connecting"
                spacing: Theme.spacing.sm
                IndeterminateBar {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 48
                    Accessible.name: BrivelL10n.tr("accounts.connecting", BrivelL10n.language)
                }
                BrivelText {
                    text: BrivelL10n.tr("accounts.connecting", BrivelL10n.language)
                    size: 12
                    color: Theme.light.textMuted
                }
            }
            BrivelText {
                objectName: "driveComingSoon"
                width: parent.width
                visible: accounts.driveRow === "missingClientID"
                text: BrivelL10n.tr("accounts.comingSoon", BrivelL10n.language)
                size: 12
                color: Theme.light.textMuted
                wrapMode: Text.Wrap
            }
            Column {
                objectName: "driveConnected"
                visible: accounts.driveRow === "connected"
                spacing: Theme.spacing.sm
                BrivelText {
                    objectName: "connectedAs"
                    text: accounts.connectedAsText
                    size: 12
                    color: Theme.light.textMuted
                }
                BrivelButton {
                    objectName: "disconnectDriveButton"
                    text: BrivelL10n.tr("accounts.disconnect", BrivelL10n.language)
                    style: SecondaryButtonStyle { keepsLabelWidth: true }
                    onClicked: accounts.requestDisconnect()
                }
            }
            BrivelText {
                objectName: "driveError"
                width: parent.width
                visible: accounts.connectError !== ""
                text: accounts.connectError
                size: 12
                color: Theme.danger
                wrapMode: Text.Wrap
            }
        }
    }

    ConfirmDialog {
        objectName: "disconnectDialog"
        visible: accounts.showDisconnectConfirm
        title: BrivelL10n.tr("accounts.disconnectQuestion", BrivelL10n.language)
        onClosed: accounts.cancelDisconnect()

        BrivelButton {
            objectName: "confirmDisconnectButton"
            width: parent.width
            text: BrivelL10n.tr("accounts.disconnect", BrivelL10n.language)
            style: PrimaryButtonStyle { tint: Theme.light.danger }
            onClicked: accounts.confirmDisconnect()
        }
        BrivelButton {
            objectName: "cancelDisconnectButton"
            width: parent.width
            text: BrivelL10n.tr("settings.cancel", BrivelL10n.language)
            style: SecondaryButtonStyle {}
            onClicked: accounts.cancelDisconnect()
        }
    }
}
