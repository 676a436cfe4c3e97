import QtQuick
import Brivel

// The recording pill alone, for a take without camera. Dragging its free space moves the panel.
Item {
    id: root

    required property RecordingPillModel pill

    MouseArea {
        anchors.fill: parent
        onPressed: Window.window.startSystemMove()
    }

    RecordingPill {
        objectName: "hudPill"
        anchors.centerIn: parent
        pill: root.pill
    }
}
