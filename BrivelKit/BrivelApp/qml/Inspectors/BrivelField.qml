import QtQuick
import QtQuick.Templates as T
import Brivel

// The inspectors' single-line text field: the interface font at 13 points in monospaced digits,
// 12 points of padding at the sides, 36 points high, on the light background inside a 1-point
// line border of the field radius. Return emits accepted(); leaving the field commits nothing.
T.TextField {
    id: field

    implicitHeight: 36
    leftPadding: 12
    rightPadding: 12
    font.family: Theme.monospacedFontFamily
    font.pixelSize: 13
    color: Theme.light.textPrimary
    placeholderTextColor: Theme.light.textMuted
    selectByMouse: true
    verticalAlignment: TextInput.AlignVCenter

    background: Rectangle {
        radius: Theme.radius.field
        color: Theme.light.background
        border.width: 1
        border.color: field.activeFocus ? Theme.opacity(Theme.accent, 0.6) : Theme.light.line
    }

    BrivelText {
        x: field.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        visible: field.text === "" && field.preeditText === ""
        text: field.placeholderText
        size: 13
        monospaced: true
        color: field.placeholderTextColor
    }
}
