import QtQuick
import Brivel

// The application's mark: a rounded accent square with a white dot.
Rectangle {
    property real size: 64

    width: size
    height: size
    radius: size * 18 / 64
    color: Theme.accent
    Accessible.ignored: true

    Rectangle {
        anchors.centerIn: parent
        width: parent.size * 22 / 64
        height: width
        radius: width / 2
        color: "white"
    }
}
