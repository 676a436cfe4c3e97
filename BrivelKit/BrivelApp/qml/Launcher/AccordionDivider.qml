import QtQuick
import QtQuick.Layouts
import Brivel

// A thin line between the parts of a menu.
Item {
    Layout.fillWidth: true
    implicitHeight: 5
    Rectangle {
        y: 2
        width: parent.width
        height: 1
        color: Theme.light.line
    }
}
