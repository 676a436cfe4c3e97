import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The application's on/off switch: a full-width row with the label at the leading side and a small
// capsule switch at the trailing end; the whole row is the click area.
// The owner keeps the value: `checked: settings.flag; onToggled: settings.flag = checked`.
BrivelAbstractButton {
    id: control

    // With reduced motion the switch changes at once instead of sliding.
    property bool reduceMotion: InterfacePreferences.reduceMotion
    readonly property bool isHovered: hovered && enabled

    checkable: true
    hoverEnabled: true
    focusPolicy: Qt.StrongFocus
    padding: 0
    opacity: enabled ? 1 : 0.42
    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight

    accessibleRole: Accessible.CheckBox
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: checked
    Accessible.description: BrivelL10n.tr(checked ? "accessibility.on" : "accessibility.off",
                                          BrivelL10n.language)

    background: Rectangle {
        radius: 8
        color: control.isHovered ? Theme.opacity(Theme.light.sunken, 0.65) : "transparent"
    }

    contentItem: RowLayout {
        spacing: 10

        BrivelText {
            Layout.fillWidth: true
            text: control.text
            size: 13
            weight: Font.Medium
            elide: Text.ElideRight
        }

        Item {
            id: track
            objectName: "track"

            readonly property color offColor: control.isHovered
                                              ? Theme.opacity(Theme.light.textMuted, 0.28)
                                              : Theme.light.controlFill

            implicitWidth: 38
            implicitHeight: 22

            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: track.offColor
            }
            Rectangle {
                objectName: "trackOn"
                anchors.fill: parent
                radius: height / 2
                color: Theme.light.textPrimary
                opacity: control.checked ? 1 : 0
                Behavior on opacity {
                    enabled: !control.reduceMotion
                    NumberAnimation { duration: 160; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
                }
            }
            Item {
                id: knob
                objectName: "knob"
                x: control.checked ? track.width - width - 3 : 3
                y: 3
                width: 16
                height: 16
                Behavior on x {
                    enabled: !control.reduceMotion
                    NumberAnimation { duration: 160; easing.type: Easing.Bezier; easing.bezierCurve: [0, 0, 0.58, 1, 1, 1] }
                }
                SoftShadow {
                    anchors.fill: parent
                    color: Theme.light.shadow.level2
                    radius: 1
                    offsetY: 1
                    cornerRadius: width / 2
                }
                Rectangle {
                    anchors.fill: parent
                    radius: width / 2
                    color: "white"
                    antialiasing: true
                }
            }
        }
    }

    BrivelCursorModifier {}
}
