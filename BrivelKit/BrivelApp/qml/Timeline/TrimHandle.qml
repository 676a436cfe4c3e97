import QtQuick
import Brivel

// A trim handle of the segment lane, 8 pt wide across the edge of the first segment (edge 0,
// leading) or of the last one (edge 1, trailing). Dragging it trims to the pointer; the arrow
// keys trim by a tenth of a second. Its grip shows while its segment is selected or the pointer
// is on it.
Item {
    id: handle

    required property TimelineViewModel timeline
    required property Item contentItem
    property int edge: 0  // TimelineViewModel.TrimEdge
    readonly property bool leading: edge === 0
    readonly property real edgeX: leading ? timeline.leadingHandleX : timeline.trailingHandleX
    readonly property bool showsGrip: (leading ? timeline.leadingHandleSelected : timeline.trailingHandleSelected)
                                      || area.containsMouse || area.pressed || activeFocus

    visible: timeline.segmentCells.length > 0
    x: edgeX - 4
    width: 8
    activeFocusOnTab: visible
    Accessible.role: Accessible.Slider
    Accessible.name: BrivelL10n.tr(leading ? "timeline.trimStart" : "timeline.trimEnd", BrivelL10n.language)

    function nudge(seconds) {
        timeline.trimDragChanged(edge, timeline.xForEdited(timeline.editedForX(edgeX) + seconds))
        timeline.trimDragEnded()
    }
    Keys.onLeftPressed: nudge(-0.1)
    Keys.onRightPressed: nudge(0.1)

    // The keyboard's focus (the grip alone also shows for a selected segment).
    BrivelFocusRing {
        anchors.fill: parent
        visible: handle.activeFocus
        innerRadius: 2
    }

    Row {
        visible: handle.showsGrip
        anchors.centerIn: parent
        spacing: 2
        Repeater {
            model: 2
            Rectangle {
                width: 1.5
                height: Math.min(handle.height, 20)
                color: Theme.accent
            }
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.SizeHorCursor
        preventStealing: true
        onPositionChanged: mouse => {
            if (pressed)
                handle.timeline.trimDragChanged(handle.edge, mapToItem(handle.contentItem, mouse.x, 0).x)
        }
        onReleased: handle.timeline.trimDragEnded()
        onCanceled: handle.timeline.trimDragEnded()
    }
}
