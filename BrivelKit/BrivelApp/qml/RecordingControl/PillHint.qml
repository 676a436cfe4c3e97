import QtQuick
import Brivel

// The help text of a control on a floating panel, in a small window of its own above the control: the floating
// panels are cut to their shapes, so a hint drawn inside them would be cut off. It looks like the
// kit's tooltip and appears after the same delay.
Window {
    id: hint

    required property Item target
    property string text: ""
    property bool shown: false
    // Set when the control is pressed: the hint stays away until the pointer leaves and returns.
    property bool dismissed: false

    flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus | Qt.WindowTransparentForInput
    color: "transparent"
    width: Math.ceil(Math.min(320, label.implicitWidth + 16))
    height: Math.ceil(label.implicitHeight + 12)
    visible: shown && !dismissed && text !== "" && delay.ready

    function place() {
        if (!target || !target.Window.window)
            return
        const p = target.mapToGlobal(target.width / 2, 0)
        x = Math.round(p.x - width / 2)
        y = Math.round(p.y - height - 6)
    }

    onShownChanged: {
        dismissed = false
        delay.ready = false
        if (shown) {
            place()
            delay.restart()
        }
    }
    onWidthChanged: place()

    Timer {
        id: delay
        property bool ready: false
        interval: 600
        onTriggered: {
            hint.place()
            ready = true
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Theme.opacity(Theme.light.textPrimary, 0.92)
        BrivelText {
            id: label
            anchors.centerIn: parent
            width: Math.min(implicitWidth, 304)
            text: hint.text
            size: 12
            color: "white"
            wrapMode: Text.Wrap
        }
    }
}
