import QtQuick
import Brivel

// The drawing-tools menu as the camera bubble's panels host it.
RecordingToolsMenuView {
    required property CameraPreviewWindowController controller

    menu: controller.toolsMenu
}
