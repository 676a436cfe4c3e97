import QtQuick
import QtQuick.Layouts
import Brivel

// One row of the preflight list: status, title, detail and its fix ("allow", or the reminder's two).
Rectangle {
    id: item

    required property var row
    required property LauncherPanelModel model
    readonly property string status: row.status

    implicitHeight: Math.max(48, line.implicitHeight + 16)
    radius: 10
    color: item.status === "failed" ? "transparent" : Theme.light.background
    Accessible.role: Accessible.StaticText
    Accessible.name: row.title + ". " + row.detail

    RowLayout {
        id: line
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 10

        Item {
            Layout.preferredWidth: 18
            Layout.preferredHeight: 18
            BrivelSymbol {
                anchors.centerIn: parent
                visible: item.status !== "running"
                name: item.status === "ready" ? "checkmark.circle.fill"
                    : item.status === "warning" ? "exclamationmark.triangle.fill" : "xmark.circle.fill"
                size: 16
                color: item.status === "ready" ? "#16A34A"
                     : item.status === "warning" ? "#D97706"
                     : (item.row.live ? "#DC2626" : Theme.light.danger)
            }
            Rectangle {  // a probe is running
                anchors.centerIn: parent
                visible: item.status === "running"
                width: 14
                height: 14
                radius: 7
                color: "transparent"
                border.width: 2
                border.color: Theme.light.accent
                RotationAnimation on rotation {
                    running: item.status === "running" && !InterfacePreferences.reduceMotion
                    from: 0; to: 360; duration: 900; loops: Animation.Infinite
                }
                Rectangle { width: 5; height: 5; radius: 2.5; color: Theme.light.surface; x: 9; y: 0 }
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 2
            BrivelText {
                Layout.fillWidth: true
                text: item.row.title
                size: 12
                weight: Font.DemiBold
                wrapMode: Text.WordWrap
            }
            BrivelText {
                Layout.fillWidth: true
                visible: text !== ""
                text: item.row.detail
                size: 10.5
                color: Theme.light.textMuted
                wrapMode: Text.WordWrap
                maximumLineCount: item.row.live ? 2 : 20
                elide: Text.ElideRight
            }
        }
        BrivelButton {
            objectName: "allow"
            visible: item.row.action === "allow"
            Layout.leftMargin: 6
            text: BrivelL10n.tr("preflight.allow", BrivelL10n.language)
            style: SecondaryButtonStyle {}
            onClicked: item.model.allowPermission(item.row.check)
        }
        ColumnLayout {
            visible: item.row.action === "focus"
            Layout.leftMargin: 6
            spacing: 4
            BrivelButton {
                objectName: "openFocus"
                Layout.alignment: Qt.AlignRight
                text: BrivelL10n.tr("preflight.openFocus", BrivelL10n.language)
                style: SecondaryButtonStyle {}
                onClicked: item.model.openFocusSettings()
            }
            FooterLinkButton {
                objectName: "disableFocusReminder"
                Layout.alignment: Qt.AlignRight
                title: BrivelL10n.tr("preflight.disableFocusReminder", BrivelL10n.language)
                onClicked: item.model.disableFocusReminder()
            }
        }
    }
}
