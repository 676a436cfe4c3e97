import QtQuick
import QtQuick.Layouts
import Brivel

// Asks for the desktop's accessibility service, without which no interface element can be found.
Rectangle {
    id: alert

    required property ElementPrivacyController controller

    function focusFirstControl() {
        settingsButton.forceActiveFocus(Qt.TabFocusReason)
    }

    // The window that shows the alert asks through its link for the keyboard on the first control.
    property PanelLink link: null

    Connections {
        target: alert.link
        function onFirstControlFocusRequested() { alert.focusFirstControl() }
    }

    implicitWidth: 440
    implicitHeight: column.implicitHeight + 48
    radius: 14
    color: Theme.light.surface
    border.width: 1
    border.color: Theme.light.line
    Accessible.role: Accessible.AlertMessage
    Accessible.name: BrivelL10n.tr("privacy.access.title", BrivelL10n.language)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12
        BrivelText {
            Layout.fillWidth: true
            text: BrivelL10n.tr("privacy.access.title", BrivelL10n.language)
            size: 15
            weight: Font.DemiBold
            wrapMode: Text.WordWrap
        }
        BrivelText {
            Layout.fillWidth: true
            text: BrivelL10n.tr("privacy.access.body", BrivelL10n.language)
            size: 13
            color: Theme.light.textSecondary
            wrapMode: Text.WordWrap
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: 4
            spacing: 8
            BrivelButton {
                id: settingsButton
                objectName: "accessSettings"
                text: BrivelL10n.tr("privacy.access.settings", BrivelL10n.language)
                style: PrimaryButtonStyle {}
                KeyNavigation.tab: cancelButton
                onClicked: alert.controller.accessAlertAnswered(true)
            }
            BrivelButton {
                id: cancelButton
                objectName: "accessCancel"
                text: BrivelL10n.tr("privacy.cancel", BrivelL10n.language)
                style: SecondaryButtonStyle {}
                KeyNavigation.tab: settingsButton
                onClicked: alert.controller.accessAlertAnswered(false)
            }
        }
    }
    Keys.onEscapePressed: alert.controller.accessAlertAnswered(false)
}
