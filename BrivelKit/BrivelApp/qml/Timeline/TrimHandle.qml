import QtQuick
import Brivel

// A trim handle of the segment lane, 8 pt wide at the edge of the first segment (edge 0,
// leading) or of the last one (edge 1, trailing). It straddles the edge, except at the ends of
// the timeline, where it lies wholly inside so that all of it shows and takes the pointer.
// Dragging it moves the edge with the pointer, from wherever on the handle it was taken; the
// arrow keys trim by a tenth of a second. Its grip shows while its segment is selected or the
// pointer is on it.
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
    x: Math.max(0, Math.min(edgeX + 4, parent ? parent.width : edgeX + 4) - 8)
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
        // Where the pointer and the edge were when the drag began, in the track content.
        property real pressX: 0
        property real pressEdgeX: 0
        onPressed: mouse => {
            pressX = mapToItem(handle.contentItem, mouse.x, 0).x
            pressEdgeX = handle.edgeX
        }
        onPositionChanged: mouse => {
            if (pressed)
                handle.timeline.trimDragChanged(handle.edge,
                                                pressEdgeX + mapToItem(handle.contentItem, mouse.x, 0).x - pressX)
        }
        onReleased: handle.timeline.trimDragEnded()
        onCanceled: handle.timeline.trimDragEnded()
    }
}
