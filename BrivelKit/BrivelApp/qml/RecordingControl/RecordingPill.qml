import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The dark capsule that controls a running take: elapsed time, pause or resume, drawing tools,
// stop, restart, delete, camera background and the health warning.
Item {
    id: root

    required property RecordingPillModel pill
    readonly property string language: BrivelL10n.language

    implicitWidth: row.implicitWidth + 20
    implicitHeight: Math.max(40, row.implicitHeight)

    // The capsule's free space moves the panel it floats in.
    MouseArea {
        anchors.fill: parent
        onPressed: Window.window.startSystemMove()
    }

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme.opacity(Theme.color("#191919"), 0.88)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.1)
    }

    RowLayout {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        x: 10
        spacing: 10

        BrivelText {
            objectName: "pillElapsed"
            text: root.pill.elapsedText
            size: 13
            weight: Font.DemiBold
            monospaced: true
            color: Qt.rgba(1, 1, 1, 0.92)
            Accessible.role: Accessible.StaticText
            Accessible.name: BrivelL10n.tr("recording.elapsed", root.language) + " " + text
        }
        Rectangle {
            implicitWidth: 1
            implicitHeight: 18
            color: Theme.opacity(Theme.color("#94A3B8"), 0.2)
        }
        PillIconButton {
            objectName: "pillPause"
            symbol: root.pill.pauseSymbol
            help: BrivelL10n.tr(root.pill.pauseHelpKey, root.language)
            onClicked: root.pill.togglePause()
        }
        BrivelAbstractButton {
            id: toolsButton
            objectName: "pillTools"
            visible: root.pill.showsToolsButton
            implicitWidth: 44
            implicitHeight: 26
            hoverEnabled: true
            focusPolicy: Qt.NoFocus
            Accessible.role: Accessible.Button
            Accessible.name: BrivelL10n.tr("tools.button", root.language)
            onClicked: root.pill.openTools()
            onPressed: toolsHint.dismissed = true
            background: Rectangle {
                radius: 7
                color: root.pill.isToolActive ? Theme.color("#F43F5E") : Qt.rgba(1, 1, 1, 0.12)
            }
            contentItem: Item {
                Row {
                    anchors.centerIn: parent
                    spacing: 4
                    BrivelSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 14
                        name: root.pill.toolSymbol
                        size: 14
                        weight: Font.DemiBold
                        color: Qt.rgba(1, 1, 1, 0.92)
                    }
                    BrivelSymbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.up"
                        size: 8
                        weight: Font.Bold
                        color: Qt.rgba(1, 1, 1, 0.92)
                        opacity: 0.7
                    }
                }
            }
            Rectangle {
                objectName: "pillToolsBadge"
                visible: root.pill.showsToolsBadge
                width: 7
                height: 7
                radius: 3.5
                color: Theme.color("#F43F5E")
                x: parent.width - width + 2
                y: -2
            }
            PillHint {
                id: toolsHint
                target: toolsButton
                text: BrivelL10n.tr("tools.button", root.language)
                shown: toolsButton.hovered
            }
        }
        BrivelAbstractButton {
            id: stopButton
            objectName: "pillStop"
            implicitWidth: 28
            implicitHeight: 28
            hoverEnabled: true
            focusPolicy: Qt.NoFocus
            Accessible.role: Accessible.Button
            Accessible.name: BrivelL10n.tr("recording.stop", root.language)
            onClicked: root.pill.stop()
            onPressed: stopHint.dismissed = true
            background: Rectangle {
                radius: 14
                color: stopButton.hovered ? Theme.color("#BE123C") : Theme.color("#F43F5E")
            }
            contentItem: Item {
                Rectangle {
                    anchors.centerIn: parent
                    width: 10
                    height: 10
                    color: "white"
                }
            }
            PillHint {
                id: stopHint
                target: stopButton
                text: BrivelL10n.tr("recording.stop", root.language)
                shown: stopButton.hovered
            }
        }
        PillIconButton {
            objectName: "pillRestart"
            symbol: "arrow.triangle.2.circlepath"
            help: BrivelL10n.tr("recording.restart", root.language)
            onClicked: root.pill.restart()
        }
        PillIconButton {
            objectName: "pillDelete"
            symbol: "trash"
            help: BrivelL10n.tr("settings.cancel", root.language)
            onClicked: root.pill.cancel()
        }
        PillIconButton {
            objectName: "pillBackground"
            visible: root.pill.showsBackgroundButton
            symbol: "person.and.background.dotted"
            help: BrivelL10n.format("recording.cameraBackground",
                                    [BrivelL10n.tr(root.pill.backgroundLabelKey, root.language)], root.language)
            onClicked: root.pill.openBackgroundPicker()
        }
        Item {
            id: healthSlot
            objectName: "pillHealth"
            implicitWidth: 28
            implicitHeight: 28
            Accessible.role: root.pill.healthMessage !== "" ? Accessible.StaticText : Accessible.NoRole
            Accessible.name: root.pill.healthMessage
            Accessible.ignored: root.pill.healthMessage === ""

            BrivelSymbol {
                anchors.centerIn: parent
                visible: root.pill.healthMessage !== ""
                name: "exclamationmark.triangle.fill"
                size: 14
                weight: Font.DemiBold
                color: Theme.color("#FBBF24")
            }
            HoverHandler { id: healthHover }
            PillHint {
                target: healthSlot
                text: root.pill.healthMessage
                shown: healthHover.hovered
            }
        }
    }
}
