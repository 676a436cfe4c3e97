import QtQuick
import QtQuick.Templates as T
import Brivel

// A thin bar with a sweeping segment: work under way whose length is not known.
T.ProgressBar {
    id: bar

    indeterminate: true
    implicitWidth: 160
    implicitHeight: 4
    Accessible.role: Accessible.ProgressBar

    background: Rectangle {
        radius: 2
        color: Theme.light.sunken
    }
    contentItem: Item {
        clip: true
        Rectangle {
            width: bar.width / 3
            height: bar.height
            radius: 2
            color: Theme.accent
            NumberAnimation on x {
                from: -bar.width / 3
                to: bar.width
                duration: 1100
                loops: Animation.Infinite
                running: bar.visible && !InterfacePreferences.reduceMotion
            }
        }
    }
}
