import QtQuick
import Brivel

// The help text of a toolbar control, in a small window of its own under the control (the toolbar
// stands at the top of the screen and is cut to its shape without a compositing manager). It looks
// like the kit's tooltip and appears after the same delay.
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
        const p = target.mapToGlobal(target.width / 2, target.height)
        x = Math.round(p.x - width / 2)
        y = Math.round(p.y + 14)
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
