import QtQuick
import QtQuick.Templates as T
import Brivel

// A text field with a rounded border, the placeholder naming it for screen readers too.
T.TextField {
    id: field

    implicitHeight: 36
    leftPadding: Theme.spacing.row
    rightPadding: Theme.spacing.row
    font.family: Theme.fontFamily
    font.pixelSize: 13
    color: Theme.light.textPrimary
    placeholderTextColor: Theme.light.textMuted
    selectByMouse: true
    verticalAlignment: TextInput.AlignVCenter
    Accessible.name: placeholderText

    background: Rectangle {
        radius: Theme.radius.field
        color: Theme.light.surface
        border.width: field.activeFocus ? 1.5 : 1
        border.color: field.activeFocus ? Theme.opacity(Theme.accent, 0.6) : Theme.light.line
    }

    // The placeholder, drawn while the field is empty.
    BrivelText {
        x: field.leftPadding
        anchors.verticalCenter: parent.verticalCenter
        visible: field.text === "" && field.preeditText === ""
        text: field.placeholderText
        size: 13
        color: field.placeholderTextColor
    }
}
