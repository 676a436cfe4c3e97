import QtQuick
import Brivel

// The keyboard's focus ring: a 2-point accent line hugging the item it fills 3 points outside
// its edges. Show it while the control has the visual focus.
//     BrivelFocusRing { anchors.fill: parent; visible: control.visualFocus }
Rectangle {
    // The corner radius of the item the ring hugs.
    property real innerRadius: 6
    // The ring lies on an accent fill (a selected bar), where an accent line would not show: it
    // is drawn in white.
    property bool onAccent: false

    objectName: "focusRing"
    anchors.margins: -3
    z: 10
    radius: innerRadius + 3
    color: "transparent"
    border.width: 2
    border.color: onAccent ? Theme.opacity("white", 0.9) : Theme.opacity(Theme.accent, 0.7)
    antialiasing: true
}
