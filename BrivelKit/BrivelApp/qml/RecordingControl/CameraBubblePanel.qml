import QtQuick
import Brivel

// The floating camera bubble: the live picture (round, or a rounded rectangle for a camera-only
// take) with the recording pill under it. Dragging the picture moves the panel. The geometry is
// set by the window that hosts it, through `panel`.
Item {
    id: root

    required property CameraPreviewWindowController controller
    // Where the window puts the picture and the pill; the pill's width goes back to it.
    required property CameraBubblePanelState panel
    readonly property RecordingPillModel pill: panel.pill
    readonly property rect picture: panel.picture
    readonly property rect pillSlot: panel.pillSlot
    readonly property real cornerRadius: panel.cornerRadius
    readonly property string language: BrivelL10n.language

    Binding {
        target: root.panel
        property: "pillFittingWidth"
        value: pillLoader.item ? pillLoader.item.implicitWidth : 0
    }

    CameraBubbleFrameView {
        id: pictureView
        objectName: "bubblePicture"
        x: root.picture.x
        y: root.picture.y
        width: root.picture.width
        height: root.picture.height
        controller: root.controller
        cornerRadius: root.cornerRadius
        opacity: root.controller.pictureOpacity
        Accessible.role: Accessible.Graphic
        Accessible.name: BrivelL10n.tr("recording.cameraPicture", root.language)

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onPressed: Window.window.startSystemMove()
        }
    }

    // The stall badge at the picture's top right corner.
    Rectangle {
        objectName: "bubbleStallBadge"
        visible: root.controller.isStallIndicatorShowing
        x: pictureView.x + pictureView.width - 22 - 6 - (root.cornerRadius > 20 ? root.cornerRadius * 0.29 : 0)
        y: pictureView.y + 6 + (root.cornerRadius > 20 ? root.cornerRadius * 0.29 : 0)
        width: 22
        height: 22
        radius: 11
        color: Theme.opacity(Theme.color("#191919"), 0.88)
        Accessible.role: Accessible.AlertMessage
        Accessible.name: BrivelL10n.tr("recording.cameraStalled", root.language)
        Accessible.ignored: !visible

        BrivelSymbol {
            anchors.centerIn: parent
            name: "exclamationmark.triangle.fill"
            size: 11
            weight: Font.Bold
            color: Theme.color("#F5A623")
        }
    }

    Loader {
        id: pillLoader
        active: root.pill !== null
        x: root.pillSlot.x
        y: root.pillSlot.y
        sourceComponent: RecordingPill {
            pill: root.pill
        }
    }
}
