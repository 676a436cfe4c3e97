import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// A settings row that opens its menu: icon, title and detail, and either a chevron or a switch
// (`hasSwitch`). A click on the switch changes only the switch.
Rectangle {
    id: row

    property string symbol: ""
    property string title: ""
    property string detail: ""
    property bool hasSwitch: false
    property bool switchOn: false
    signal opened()
    signal switched(bool on)

    Layout.fillWidth: true
    implicitHeight: 52
    radius: Theme.radius.control
    color: Theme.light.sunken

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Theme.spacing.row
        anchors.rightMargin: Theme.spacing.row
        spacing: Theme.spacing.sm

        BrivelAbstractButton {
            id: opener
            objectName: "rowOpener"
            Layout.fillWidth: true
            Layout.fillHeight: true
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: row.title + ", " + row.detail
            background: Rectangle {
                color: "transparent"
                radius: 6
                border.width: opener.activeFocus ? 2 : 0
                border.color: Theme.light.accent
            }
            contentItem: RowLayout {
                spacing: Theme.spacing.row
                Item {
                    Layout.preferredWidth: 24
                    Layout.fillHeight: true
                    BrivelSymbol {
                        anchors.centerIn: parent
                        name: row.symbol
                        size: 14
                        weight: Font.Medium
                        color: Theme.light.textPrimary
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    BrivelText {
                        Layout.fillWidth: true
                        text: row.title
                        size: 13
                        weight: Font.Medium
                        elide: Text.ElideRight
                    }
                    BrivelText {
                        objectName: "rowDetail"
                        Layout.fillWidth: true
                        text: row.detail
                        size: 11
                        color: Theme.light.textSecondary
                        elide: Text.ElideRight
                    }
                }
                BrivelSymbol {
                    visible: !row.hasSwitch
                    Layout.leftMargin: 8
                    name: "chevron.right"
                    size: 10
                    weight: Font.DemiBold
                    color: Theme.light.textMuted
                }
            }
            onClicked: row.opened()
        }
        BrivelToggle {
            objectName: "rowSwitch"
            visible: row.hasSwitch
            Layout.preferredWidth: implicitWidth
            text: ""
            Accessible.name: row.title
            checked: row.switchOn
            // The owner may refuse the change (a camera-only take always has its camera): the
            // switch then shows the owner's value again, not what the click made of it.
            onToggled: {
                row.switched(checked)
                checked = Qt.binding(() => row.switchOn)
            }
        }
    }
}
