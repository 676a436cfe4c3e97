import QtQuick
import QtQuick.Layouts
import Brivel

// The seconds before a take starts, over the whole launcher, with a cancel button.
Rectangle {
    id: overlay

    required property LauncherPanelModel model

    anchors.fill: parent
    color: Qt.rgba(0, 0, 0, 0.6)
    MouseArea { anchors.fill: parent }  // the launcher below takes no clicks

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 20
        BrivelText {
            objectName: "countdownNumber"
            Layout.alignment: Qt.AlignHCenter
            text: overlay.model.countdownRemaining
            size: 96
            weight: Font.Bold
            monospaced: true
            color: "white"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        BrivelButton {
            objectName: "cancelCountdown"
            Layout.alignment: Qt.AlignHCenter
            text: BrivelL10n.tr("settings.cancel", BrivelL10n.language)
            style: LauncherSecondaryButtonStyle {}
            onClicked: overlay.model.cancelCountdown()
        }
    }
}
