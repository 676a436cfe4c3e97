import QtQuick
import Brivel

// The zoom regions as amber badges: click selects, dragging the body moves, dragging an end
// resizes; on empty lane a press scrubs the playhead and a drag of 4 pt or more draws a new region.
Item {
    id: zoomLane

    required property ZoomLaneModel lane
    required property Item contentItem
    readonly property string language: BrivelL10n.language

    height: 22

    Repeater {
        model: zoomLane.lane.badges
        delegate: Item {
            id: badge
            required property var modelData
            objectName: "zoom-" + modelData.id
            x: modelData.x
            width: modelData.width
            height: zoomLane.height
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: BrivelL10n.format("timeline.zoomRegion", [modelData.label], zoomLane.language)
            Accessible.onPressAction: zoomLane.lane.select(modelData.id)
            Keys.onReturnPressed: zoomLane.lane.select(modelData.id)
            Keys.onSpacePressed: zoomLane.lane.select(modelData.id)

            Rectangle {
                anchors.fill: parent
                radius: height / 2
                color: badge.modelData.selected ? Theme.amber : Theme.opacity(Theme.amber, 0.55)
                border.width: badge.modelData.selected || badge.activeFocus ? 1.5 : 0
                border.color: Theme.opacity("white", 0.9)
            }
            // The keyboard's focus, on the badge's edge (the lane clips what lies outside it).
            BrivelFocusRing {
                anchors.fill: parent
                anchors.margins: 0
                visible: badge.activeFocus
                innerRadius: height / 2
            }
            BrivelText {
                anchors.centerIn: parent
                visible: badge.modelData.label !== ""
                text: badge.modelData.label
                size: 9
                weight: Font.DemiBold
                monospaced: true
                color: Theme.opacity("black", 0.75)
            }
            Repeater {
                model: badge.modelData.selected ? 2 : 0
                Rectangle {
                    required property int index
                    x: index === 0 ? 3 : badge.width - 5
                    width: 2
                    height: badge.height
                    color: Theme.opacity("white", 0.9)
                }
            }
        }
    }

    // One pointer area for the whole lane, so a drag survives the badges being laid out anew
    // at every change: on a badge its ends resize and its body moves (a click selects); on
    // empty lane a press scrubs and a drag draws a new region.
    MouseArea {
        id: pointer
        objectName: "zoomPointer"
        property real startX: 0
        property string target: ""
        property int part: 0  // ZoomLaneModel.Part: body, leading, trailing
        property bool dragging: false
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true

        function hit(x) {
            const badges = zoomLane.lane.badges
            for (let i = badges.length - 1; i >= 0; --i) {
                const b = badges[i]
                if (x < b.x || x > b.x + b.width)
                    continue
                const edge = Math.min(8, b.width / 2)
                return { id: b.id, part: x - b.x < edge ? 1 : (b.x + b.width - x < edge ? 2 : 0) }
            }
            return null
        }
        onPositionChanged: mouse => {
            const x = mapToItem(zoomLane.contentItem, mouse.x, 0).x
            if (!pressed) {
                const found = hit(mouse.x)
                cursorShape = !found ? Qt.ArrowCursor : (found.part === 0 ? Qt.PointingHandCursor : Qt.SizeHorCursor)
                return
            }
            if (target === "") {
                zoomLane.lane.laneDragChanged(startX, x)
                return
            }
            if (part === 0 && !dragging && Math.abs(x - startX) < 2)
                return
            dragging = true
            zoomLane.lane.regionDragChanged(target, part, startX, x)
        }
        onPressed: mouse => {
            startX = mapToItem(zoomLane.contentItem, mouse.x, 0).x
            const found = hit(mouse.x)
            target = found ? found.id : ""
            part = found ? found.part : 0
            dragging = false
            if (target === "")
                zoomLane.lane.laneDragChanged(startX, startX)
        }
        onReleased: mouse => {
            const x = mapToItem(zoomLane.contentItem, mouse.x, 0).x
            if (target === "") {
                zoomLane.lane.laneDragEnded(startX, x)
            } else {
                if (!dragging)
                    zoomLane.lane.select(target)
                zoomLane.lane.regionDragEnded()
            }
            target = ""
        }
        onCanceled: {
            if (target === "")
                zoomLane.lane.laneDragEnded(startX, startX)
            else
                zoomLane.lane.regionDragEnded()
            target = ""
        }
    }

    Rectangle {
        objectName: "rubberBand"
        visible: zoomLane.lane.isCreating
        x: zoomLane.lane.rubberBandX
        width: zoomLane.lane.rubberBandWidth
        height: parent.height
        color: Theme.opacity(Theme.amber, 0.35)
        border.color: Theme.opacity(Theme.amber, 0.9)
        border.width: 1
    }
}
