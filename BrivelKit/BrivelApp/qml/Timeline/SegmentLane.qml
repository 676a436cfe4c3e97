import QtQuick
import Brivel

// The kept segments end to end: each a rounded cell filled with screen thumbnails, bordered in
// the accent colour when selected, with badges when frozen, muted or sped up; the handles that
// trim the recording's start and end; and the seconds cut away at every cut.
Item {
    id: lane

    required property TimelineViewModel timeline
    // The track content, whose x is edited time.
    required property Item contentItem
    property real viewportX: 0
    property real viewportWidth: width
    readonly property string language: BrivelL10n.language

    height: 56

    FilmstripLane {
        x: lane.viewportX
        width: lane.viewportWidth
        height: parent.height
        timeline: lane.timeline
        viewportX: lane.viewportX
    }

    Repeater {
        model: lane.timeline.segmentCells
        delegate: Item {
            id: cell
            required property var modelData
            required property int index
            objectName: "segment-" + modelData.id
            x: modelData.x
            width: modelData.width
            height: lane.height
            activeFocusOnTab: true
            Accessible.role: Accessible.Button
            Accessible.name: BrivelL10n.format("timeline.segment", [String(index + 1)], lane.language)
            Accessible.selectable: true
            Accessible.selected: modelData.highlighted
            Accessible.onPressAction: lane.timeline.selectSegment(modelData.id)
            Keys.onReturnPressed: lane.timeline.selectSegment(modelData.id)
            Keys.onSpacePressed: lane.timeline.selectSegment(modelData.id)

            // The chosen segment glows in the accent colour, 3 points around its border (over
            // its neighbours, not over its own pictures).
            Repeater {
                objectName: "segmentGlow"
                model: cell.modelData.highlighted ? 3 : 0
                Rectangle {
                    required property int index
                    anchors.fill: parent
                    anchors.margins: -(index + 1)
                    radius: Theme.radius.segment + index + 1
                    antialiasing: true
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.opacity(Theme.accent, 0.22 * (3 - index) / 3)
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: Theme.radius.segment
                color: "transparent"
                border.width: cell.modelData.highlighted || cell.activeFocus ? 2 : 1
                border.color: cell.modelData.highlighted || cell.activeFocus ? Theme.accent : Theme.light.line
            }
            // The keyboard's focus, inside the cell, apart from the selection's border.
            BrivelFocusRing {
                anchors.fill: parent
                anchors.margins: 3
                visible: cell.activeFocus
                innerRadius: Math.max(0, Theme.radius.segment - 3)
            }
            Rectangle {
                objectName: "badge"
                visible: cell.modelData.frozen || cell.modelData.muted || cell.modelData.speedText !== ""
                x: 4
                y: 4
                width: badgeRow.implicitWidth + 10
                height: badgeRow.implicitHeight + 6
                radius: height / 2
                color: Theme.opacity(Theme.light.textPrimary, 0.8)
                clip: true

                Row {
                    id: badgeRow
                    anchors.centerIn: parent
                    spacing: 3
                    BrivelSymbol {
                        visible: cell.modelData.frozen
                        name: "pause.rectangle"
                        size: 10
                        weight: Font.DemiBold
                        color: "white"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    BrivelText {
                        visible: cell.modelData.frozen
                        text: BrivelL10n.tr("transport.freezeVideo", lane.language)
                        size: 10
                        weight: Font.DemiBold
                        color: "white"
                    }
                    BrivelSymbol {
                        visible: cell.modelData.muted
                        name: "speaker.slash.fill"
                        size: 10
                        weight: Font.DemiBold
                        color: "white"
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    BrivelText {
                        visible: cell.modelData.speedText !== ""
                        text: cell.modelData.speedText
                        size: 10
                        weight: Font.DemiBold
                        color: "white"
                    }
                }
            }
            TapHandler {
                onTapped: lane.timeline.selectSegment(cell.modelData.id)
            }
            BrivelCursorModifier {}
        }
    }

    // The trim handles: the start of the first segment and the end of the last.
    TrimHandle {
        objectName: "leadingTrim"
        timeline: lane.timeline
        contentItem: lane.contentItem
        edge: 0
        height: lane.height
    }
    TrimHandle {
        objectName: "trailingTrim"
        timeline: lane.timeline
        contentItem: lane.contentItem
        edge: 1
        height: lane.height
    }

    // Cut markers: the seconds removed at each cut, over the cells, taking no input. A marker at
    // either end of the timeline is kept inside it rather than centred half out of view.
    Repeater {
        model: lane.timeline.cutMarkers
        delegate: Rectangle {
            required property var modelData
            x: Math.max(0, Math.min(lane.width - width, modelData.x - width / 2))
            y: 6 - height / 2
            width: markerText.implicitWidth + 8
            height: markerText.implicitHeight + 4
            radius: height / 2
            color: Theme.opacity(Theme.light.textPrimary, 0.75)
            BrivelText {
                id: markerText
                anchors.centerIn: parent
                text: parent.modelData.label
                size: 8
                weight: Font.DemiBold
                monospaced: true
                color: "white"
            }
        }
    }
}
