import QtQuick
import Brivel

// The recording pill alone, for a take without camera. Dragging its free space moves the panel.
Item {
    id: root

    required property RecordingPillModel pill
    // The window cuts its shape to the pill's size.
    implicitWidth: hudPill.implicitWidth
    implicitHeight: hudPill.implicitHeight

    MouseArea {
        anchors.fill: parent
        onPressed: Window.window.startSystemMove()
    }

    RecordingPill {
        id: hudPill
        objectName: "hudPill"
        anchors.centerIn: parent
        pill: root.pill
    }
}
