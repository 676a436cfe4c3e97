import QtQuick
import QtQuick.Layouts
import Brivel

// The Brivel Cloud sheet's content: sign-in form or account, upload offer, preparing block,
// progress, share link, status and the button row. Everything it shows comes from `model`.
Column {
    id: sheet

    required property BrivelCloudSheetModel model

    spacing: Theme.spacing.md

    BrivelText {
        objectName: "sheetTitle"
        text: "Brivel Cloud"
        size: 22
        weight: Font.Bold
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    BrivelText {
        objectName: "fileName"
        width: parent.width
        visible: sheet.model.fileName !== ""
        text: sheet.model.fileName
        size: 13
        color: Theme.light.textSecondary
        wrapMode: Text.WrapAnywhere
        maximumLineCount: 2
        elide: Text.ElideRight
    }

    // Signed in: the upload offer.
    Column {
        objectName: "uploadOffer"
        width: parent.width
        visible: sheet.model.showsUploadOffer
        spacing: Theme.spacing.row
        BrivelText {
            width: parent.width
            text: BrivelL10n.tr("cloud.explanation", BrivelL10n.language)
            size: 12
            color: Theme.light.textSecondary
            wrapMode: Text.Wrap
        }
        BrivelButton {
            objectName: "uploadShareButton"
            width: parent.width
            text: BrivelL10n.tr("cloud.uploadShare", BrivelL10n.language)
            style: PrimaryButtonStyle { tint: Theme.accent }
            onClicked: sheet.model.beginUpload()
        }
    }
    BrivelText {
        objectName: "connectedNote"
        width: parent.width
        visible: sheet.model.showsConnectedNote
        text: BrivelL10n.tr("cloud.connected", BrivelL10n.language)
        size: 13
        wrapMode: Text.Wrap
    }
    Column {
        objectName: "preparing"
        width: parent.width
        topPadding: 16
        bottomPadding: 16
        visible: sheet.model.showsPreparing
        spacing: Theme.spacing.row
        BrivelText {
            text: BrivelL10n.tr("cloud.preparing", BrivelL10n.language)
            size: 14
            weight: Font.Medium
        }
        IndeterminateBar {
            width: parent.width
            Accessible.name: BrivelL10n.tr("cloud.preparing", BrivelL10n.language)
        }
    }
    Column {
        objectName: "progress"
        width: parent.width
        visible: sheet.model.showsProgress
        spacing: Theme.spacing.xs
        BrivelProgressBar {
            objectName: "uploadProgress"
            width: parent.width
            progress: sheet.model.progress
            // Untitled on screen (the status line says what runs); a screen reader names it.
            Accessible.name: BrivelL10n.tr("cloud.status.uploading", BrivelL10n.language)
        }
        BrivelText {
            objectName: "progressDetail"
            width: parent.width
            visible: text !== ""
            text: sheet.model.progressDetail
            size: 12
            monospaced: true
            color: Theme.light.textSecondary
            elide: Text.ElideRight
        }
    }
    Column {
        objectName: "linkRows"
        width: parent.width
        visible: sheet.model.showsLink
        spacing: Theme.spacing.row
        Rectangle {
            width: parent.width
            implicitHeight: linkText.implicitHeight + 28
            radius: 10
            color: Theme.light.sunken
            TextEdit {
                id: linkText
                objectName: "shareLink"
                x: 14
                width: parent.width - 28
                anchors.verticalCenter: parent.verticalCenter
                text: sheet.model.link
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.WrapAnywhere
                font.family: Theme.fontFamily
                font.pixelSize: 13
                color: Theme.light.textPrimary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        BrivelButton {
            objectName: "copyLinkButton"
            width: parent.width
            text: sheet.model.copied ? BrivelL10n.tr("export.linkCopied", BrivelL10n.language)
                                     : BrivelL10n.tr("cloud.copyLink", BrivelL10n.language)
            style: PrimaryButtonStyle { tint: Theme.accent }
            onClicked: sheet.model.copyLink()
        }
        BrivelButton {
            objectName: "openLinkButton"
            width: parent.width
            text: BrivelL10n.tr("export.open", BrivelL10n.language)
            style: SecondaryButtonStyle {}
            accessibleRole: Accessible.Link
            onClicked: Qt.openUrlExternally(sheet.model.link)
        }
    }
    BrivelButton {
        objectName: "signOutButton"
        visible: sheet.model.showsSignOut
        enabled: sheet.model.canSignOut
        text: BrivelL10n.tr("cloud.signOut", BrivelL10n.language)
        style: SecondaryButtonStyle { keepsLabelWidth: true }
        onClicked: sheet.model.signOut()
    }

    // Signed out: the sign-in form. Only the button signs in.
    Column {
        objectName: "signInForm"
        width: parent.width
        visible: sheet.model.showsSignInForm
        spacing: Theme.spacing.row
        CloudTextField {
            id: emailField
            objectName: "emailField"
            width: parent.width
            placeholderText: BrivelL10n.tr("cloud.email", BrivelL10n.language)
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            text: sheet.model.email
            onTextEdited: sheet.model.email = text
        }
        // The toolkit keeps a password field's own name off the accessibility bus (so that no
        // password is ever read out as one), so a screen reader hears it from the group around it.
        Item {
            objectName: "passwordGroup"
            width: parent.width
            implicitHeight: passwordField.implicitHeight
            Accessible.role: Accessible.Grouping
            Accessible.name: passwordField.placeholderText

            CloudTextField {
                id: passwordField
                objectName: "passwordField"
                width: parent.width
                placeholderText: BrivelL10n.tr("cloud.password", BrivelL10n.language)
                echoMode: TextInput.Password
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                text: sheet.model.password
                onTextEdited: sheet.model.password = text
            }
        }
        BrivelButton {
            objectName: "signInButton"
            width: parent.width
            enabled: sheet.model.canSignIn
            text: BrivelL10n.tr("cloud.signIn", BrivelL10n.language)
            style: PrimaryButtonStyle { tint: Theme.accent }
            onClicked: sheet.model.signIn()
        }
        LinkButton {
            objectName: "createAccountLink"
            text: BrivelL10n.tr("cloud.createAccount", BrivelL10n.language)
            url: sheet.model.createAccountURL
        }
    }

    TextEdit {
        objectName: "statusLine"
        width: parent.width
        visible: sheet.model.statusLine !== ""
        text: sheet.model.statusLine
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font.family: Theme.fontFamily
        font.pixelSize: 12
        color: Theme.light.textSecondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    BrivelText {
        objectName: "preparationError"
        width: parent.width
        visible: sheet.model.preparationError !== ""
        text: sheet.model.preparationError
        size: 12
        color: Theme.light.danger
        wrapMode: Text.Wrap
    }
    BrivelButton {
        objectName: "storageLink"
        visible: sheet.model.showsStorageLink
        text: BrivelL10n.tr("cloud.storage", BrivelL10n.language)
        style: SecondaryButtonStyle { keepsLabelWidth: true }
        accessibleRole: Accessible.Link
        onClicked: Qt.openUrlExternally(sheet.model.storageURL)
    }
    RowLayout {
        objectName: "buttonRow"
        width: parent.width
        visible: sheet.model.showsCancel || sheet.model.showsClose
        spacing: Theme.spacing.sm
        BrivelButton {
            id: cancelButton
            objectName: "cancelButton"
            Layout.fillWidth: false
            visible: sheet.model.showsCancel
                text: BrivelL10n.tr("settings.cancel", BrivelL10n.language)
            style: SecondaryButtonStyle { keepsLabelWidth: true }
            onClicked: sheet.model.cancel()
        }
        Item { Layout.fillWidth: true }
        BrivelButton {
            id: closeButton
            objectName: "closeButton"
            Layout.fillWidth: false
            visible: sheet.model.showsClose
                text: BrivelL10n.tr("export.close", BrivelL10n.language)
            style: SecondaryButtonStyle { keepsLabelWidth: true }
            onClicked: sheet.model.close()
        }
    }
}
