import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// What stands in the way of a take, each row with the action that fixes it, then the probe
// recording's findings; retry, or record once a probe has allowed it. Tab goes round the card's
// controls, its list scrolling to the one it reaches.
Rectangle {
    id: overlay

    required property LauncherPanelModel model

    anchors.fill: parent
    color: Qt.rgba(0, 0, 0, 0.56)
    MouseArea {
        anchors.fill: parent
        onClicked: overlay.model.closePreflight()
    }

    Rectangle {
        id: card
        objectName: "preflightCard"
        anchors.centerIn: parent
        width: 330
        height: column.implicitHeight + 32
        radius: 18
        color: Theme.light.surface
        border.width: 1
        border.color: Theme.light.line
        MouseArea { anchors.fill: parent }
        BrivelTabCycle { scope: card }

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: card.width - 32
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                BrivelText {
                    Layout.fillWidth: true
                    text: BrivelL10n.tr("preflight.actionRequired", BrivelL10n.language)
                    size: 17
                    weight: Font.Bold
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                BrivelAbstractButton {
                    objectName: "closePreflight"
                    Layout.preferredWidth: 28
                    Layout.preferredHeight: 28
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.Button
                    Accessible.name: BrivelL10n.tr("launcher.close", BrivelL10n.language)
                    background: Rectangle {
                        radius: 14
                        color: "transparent"
                        border.width: parent.activeFocus ? 2 : 0
                        border.color: Theme.light.accent
                    }
                    contentItem: Item {
                        BrivelSymbol {
                            anchors.centerIn: parent
                            name: "xmark"
                            size: 12
                            weight: Font.Bold
                            color: Theme.light.textSecondary
                        }
                    }
                    BrivelCursorModifier {}
                    onClicked: overlay.model.closePreflight()
                }
            }
            ListView {
                id: list
                objectName: "preflightList"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(280, contentHeight)
                clip: true
                spacing: 6
                boundsBehavior: Flickable.StopAtBounds
                model: overlay.model.preflightRows.concat(overlay.model.liveRows)
                T.ScrollBar.vertical: BrivelScrollBar {}
                BrivelFocusReveal { flickable: list }
                delegate: PreflightRow {
                    required property var modelData
                    width: ListView.view.width
                    row: modelData
                    model: overlay.model
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                BrivelButton {
                    objectName: "retryPreflight"
                    text: BrivelL10n.tr("preflight.retry", BrivelL10n.language)
                    enabled: !overlay.model.isActivePreflightRunning
                    style: SecondaryButtonStyle {}
                    onClicked: overlay.model.retryPreflight()
                }
                Item { Layout.fillWidth: true }
                BrivelButton {
                    objectName: "recordFromPreflight"
                    text: BrivelL10n.tr("launcher.record", BrivelL10n.language)
                    enabled: overlay.model.overlayCanRecord
                    style: PrimaryButtonStyle { tint: Theme.accent }
                    onClicked: overlay.model.recordFromOverlay()
                }
            }
        }
    }
}
