import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The launcher's head: close, the title with the phase's status line, and the advanced menu.
RowLayout {
    id: bar

    required property LauncherPanelModel model
    signal closeRequested()

    Layout.fillWidth: true
    Layout.preferredHeight: 34
    spacing: 10

    CircleButton {
        objectName: "closeLauncher"
        symbol: "xmark"
        symbolSize: 11
        fill: Theme.light.sunken
        tint: Theme.light.textSecondary
        label: BrivelL10n.tr("launcher.close", BrivelL10n.language)
        onClicked: bar.closeRequested()
    }
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1
        BrivelText {
            Layout.fillWidth: true
            text: BrivelL10n.tr("launcher.newRecording", BrivelL10n.language)
            size: 17
            weight: Font.DemiBold
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        BrivelText {
            objectName: "statusLine"
            Layout.fillWidth: true
            text: bar.model.statusText
            size: 10.5
            weight: Font.Medium
            color: Theme.light.textSecondary
            elide: Text.ElideRight
        }
    }
    CircleButton {
        objectName: "advancedMenuButton"
        Layout.leftMargin: 8
        symbol: "ellipsis"
        symbolSize: 12
        fill: Qt.rgba(0, 0, 0, 0.28)
        tint: "white"
        label: BrivelL10n.tr("launcher.advancedSettings", BrivelL10n.language)
        onClicked: bar.model.toggleAdvancedMenu()
    }

    component CircleButton: BrivelAbstractButton {
        id: circle
        property string symbol
        property real symbolSize: 11
        property color fill
        property color tint
        property string label
        Layout.preferredWidth: 32
        Layout.preferredHeight: 32
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: label
        background: Rectangle {
            radius: 16
            color: circle.fill
            border.width: circle.activeFocus ? 2 : 0
            border.color: Theme.light.accent
        }
        contentItem: Item {
            BrivelSymbol {
                anchors.centerIn: parent
                name: circle.symbol
                size: circle.symbolSize
                weight: Font.Bold
                color: circle.tint
            }
        }
        BrivelToolTip {
            text: circle.label
            visible: circle.hovered
        }
    }
}
