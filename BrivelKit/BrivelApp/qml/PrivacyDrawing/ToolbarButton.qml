import QtQuick
import QtQuick.Templates as T
import Brivel

// A control of the drawing toolbar: no chrome of its own beyond what its user draws, reachable
// with Tab (a pointer click never focuses it, so the ring shows only where the keyboard is),
// pressed with Space or Return, its help text under it and its name for screen readers.
BrivelAbstractButton {
    id: button

    property string help: ""
    property string accessibleName: help
    property real focusRadius: 8

    hoverEnabled: true
    focusPolicy: Qt.TabFocus
    activeFocusOnTab: true

    Accessible.role: Accessible.Button
    Accessible.name: accessibleName


    onPressed: hint.dismissed = true

    Rectangle {
        anchors.fill: parent
        anchors.margins: -2
        radius: button.focusRadius + 2
        color: "transparent"
        border.width: 2
        border.color: "white"
        visible: button.activeFocus
    }

    ToolbarHint {
        id: hint
        target: button
        text: button.help
        shown: button.hovered
    }
}
