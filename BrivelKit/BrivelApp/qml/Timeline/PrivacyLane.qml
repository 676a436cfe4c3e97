import QtQuick
import QtQuick.Templates as T
import Brivel

// The privacy regions, one row each: the span as a bar; a tap selects and seeks to the start,
// dragging the bar or an end changes the times (committed when the drag ends). More than four
// rows scroll.
Item {
    id: privacyLane

    required property PrivacyLaneModel lane
    required property Item contentItem
    readonly property string language: BrivelL10n.language

    Component.onDestruction: privacyLane.lane.finishPendingDrag()

    BrivelText {
        objectName: "privacyEmpty"
        visible: privacyLane.lane.rows.length === 0
        width: parent.width
        height: 28
        text: BrivelL10n.tr("privacy.emptyLane", privacyLane.language)
        size: 11
        color: Theme.light.textSecondary
        elide: Text.ElideRight
    }

    Flickable {
        anchors.fill: parent
        clip: true
        contentHeight: rows.height
        boundsBehavior: Flickable.StopAtBounds
        interactive: false
        T.ScrollBar.vertical: BrivelScrollBar { visible: rows.height > privacyLane.height + 1 }
        WheelHandler {
            orientation: Qt.Vertical
            onWheel: event => {
                const flick = parent
                flick.contentY = Math.max(0, Math.min(flick.contentHeight - flick.height,
                                                      flick.contentY - event.angleDelta.y / 2))
            }
        }

        Column {
            id: rows
            width: parent.width
            spacing: 4

            Repeater {
                model: privacyLane.lane.rows
                delegate: Item {
                    id: row
                    required property var modelData
                    objectName: "privacy-" + modelData.id
                    width: rows.width
                    height: 28

                    Rectangle {
                        anchors.fill: parent
                        radius: 6
                        color: Theme.opacity("gray", 0.07)
                    }
                    Rectangle {
                        id: bar
                        objectName: "privacyBar-" + row.modelData.id
                        visible: row.modelData.hasBar
                        x: row.modelData.x
                        width: row.modelData.width
                        height: parent.height
                        radius: 6
                        color: Theme.opacity(Theme.accent, row.modelData.selected ? 0.8 : 0.38)
                        border.color: Theme.accent
                        border.width: row.modelData.selected || bar.activeFocus ? 2 : 0
                        activeFocusOnTab: true
                        Accessible.role: Accessible.Button
                        Accessible.name: BrivelL10n.format("timeline.privacyRegion", [String(row.modelData.number)],
                                                           privacyLane.language)
                        Accessible.onPressAction: privacyLane.lane.tap(row.modelData.id)
                        Keys.onReturnPressed: privacyLane.lane.tap(row.modelData.id)
                        Keys.onSpacePressed: privacyLane.lane.tap(row.modelData.id)

                        // The keyboard's focus, inside the bar, apart from the selection's border.
                        BrivelFocusRing {
                            anchors.fill: parent
                            anchors.margins: 3
                            visible: bar.activeFocus
                            innerRadius: 3
                            onAccent: row.modelData.selected
                        }

                        BrivelText {
                            anchors.centerIn: parent
                            visible: row.modelData.label !== ""
                            text: row.modelData.label
                            size: 10
                            weight: Font.DemiBold
                            monospaced: true
                            color: row.modelData.selected ? "white" : Theme.light.textPrimary
                        }
                        // The grips at both ends.
                        Repeater {
                            model: 2
                            Rectangle {
                                required property int index
                                x: index === 0 ? 5 : bar.width - 7
                                anchors.verticalCenter: parent.verticalCenter
                                width: 2
                                height: 14
                                radius: 1
                                color: Theme.opacity("white", 0.9)
                            }
                        }
                    }
                }
            }
        }

        // One pointer area over every row, so a drag survives the rows being laid out anew at
        // every change: on a bar its ends (12 pt) change the start or end, its body moves it, a
        // click selects it.
        MouseArea {
            id: pointer
            objectName: "privacyPointer"
            property real startX: 0
            property string target: ""
            property int drag: 0  // PrivacyLaneModel.Drag: move, start, end
            property bool dragging: false
            width: rows.width
            height: rows.height
            hoverEnabled: true
            preventStealing: true

            function hit(x, y) {
                const list = privacyLane.lane.rows
                const index = Math.floor(y / 32)
                if (index < 0 || index >= list.length || y - index * 32 > 28)
                    return null
                const row = list[index]
                if (!row.hasBar || x < row.x || x > row.x + row.width)
                    return null
                return { id: row.id, drag: x - row.x < 12 ? 1 : (row.x + row.width - x < 12 ? 2 : 0) }
            }
            onPositionChanged: mouse => {
                if (!pressed) {
                    const found = hit(mouse.x, mouse.y)
                    cursorShape = !found ? Qt.ArrowCursor : (found.drag === 0 ? Qt.PointingHandCursor : Qt.SizeHorCursor)
                    hint.visible = found !== null
                    return
                }
                if (target === "")
                    return
                const x = mapToItem(privacyLane.contentItem, mouse.x, 0).x
                if (!dragging && Math.abs(x - startX) < 1)
                    return
                dragging = true
                hint.visible = false
                privacyLane.lane.dragChanged(target, drag, x - startX)
            }
            onExited: hint.visible = false
            onPressed: mouse => {
                startX = mapToItem(privacyLane.contentItem, mouse.x, 0).x
                const found = hit(mouse.x, mouse.y)
                target = found ? found.id : ""
                drag = found ? found.drag : 0
                dragging = false
            }
            onReleased: {
                if (target !== "") {
                    if (dragging)
                        privacyLane.lane.dragEnded()
                    else
                        privacyLane.lane.tap(target)
                }
                target = ""
            }
            onCanceled: {
                if (dragging)
                    privacyLane.lane.dragEnded()
                target = ""
            }

            BrivelToolTip {
                id: hint
                text: BrivelL10n.tr("privacy.timelineHint", privacyLane.language)
                visible: false
            }
        }
    }
}
