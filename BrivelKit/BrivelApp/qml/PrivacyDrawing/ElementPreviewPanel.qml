import QtQuick
import Brivel

// A frosted card over one picked element while elements are picked: what the recording will hide.
Rectangle {
    color: Qt.rgba(0.93, 0.93, 0.95, 0.96)
    border.width: 1
    border.color: Qt.rgba(1, 0.18, 0.33, 0.55)
    radius: 4

    Grid {  // a fine grain, so that the card reads as frosted glass rather than a plain box
        anchors.fill: parent
        anchors.margins: 2
        clip: true
        columns: Math.ceil(width / 6)
        Repeater {
            model: Math.min(2000, Math.ceil(parent.width / 6) * Math.ceil(parent.height / 6))
            Rectangle {
                width: 6
                height: 6
                color: index % 3 === 0 ? Qt.rgba(0.86, 0.86, 0.9, 1) : "transparent"
            }
        }
    }
}
