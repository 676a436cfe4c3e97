import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// A menu's title with its close button (which also answers Escape).
RowLayout {
    id: header

    property string title: ""
    signal dismissed()

    Layout.fillWidth: true
    Layout.preferredHeight: 28
    spacing: 8

    BrivelText {
        Layout.fillWidth: true
        text: header.title
        size: 13
        weight: Font.DemiBold
        elide: Text.ElideRight
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    BrivelAbstractButton {
        objectName: "menuClose"
        Layout.preferredWidth: 28
        Layout.preferredHeight: 28
        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        Accessible.role: Accessible.Button
        Accessible.name: BrivelL10n.tr("launcher.close", BrivelL10n.language)
        background: Rectangle {
            radius: 14
            color: Theme.light.background
            border.width: parent.activeFocus ? 2 : 0
            border.color: Theme.light.accent
        }
        contentItem: Item {
            BrivelSymbol {
                anchors.centerIn: parent
                name: "xmark"
                size: 10
                weight: Font.Bold
                color: Theme.light.textMuted
            }
        }
        BrivelToolTip {
            text: BrivelL10n.tr("launcher.close", BrivelL10n.language)
            visible: parent.hovered
        }
        onClicked: header.dismissed()
        Keys.onEscapePressed: header.dismissed()
    }
}
