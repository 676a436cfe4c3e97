import QtQuick
import Brivel

// The content of one drawing overlay: the marks over its display, and the pointer and keys while a
// tool is active.
RecordingToolsOverlayView {
    focus: true
    Accessible.role: Accessible.Canvas
    Accessible.name: BrivelL10n.tr("tools.overlay", BrivelL10n.language)
}
