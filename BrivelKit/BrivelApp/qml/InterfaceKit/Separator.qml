import QtQuick
import QtQuick.Layouts
import Brivel

// A hairline between rows, cards and sections, and under bars: as wide as its container offers.
Rectangle {
    implicitHeight: 1
    Layout.fillWidth: true
    color: Theme.light.line
}
