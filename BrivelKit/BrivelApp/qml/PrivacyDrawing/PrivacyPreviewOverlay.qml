import QtQuick
import Brivel

// The layer over the preview picture while the privacy editor is open: in drawing mode a drag
// draws a new region; otherwise a click selects a region, dragging its body moves it and
// dragging a corner handle resizes it. Outlines, numbers and handles only: playback blurs.
// All geometry and every edit is PrivacyOverlayModel's.
Item {
    id: overlay

    required property EditorViewModel editor
    required property PlayerController player

    PrivacyOverlayModel {
        id: overlayModel
        editor: overlay.editor
        player: overlay.player
        width: overlay.width
        height: overlay.height
    }

    Component.onDestruction: overlayModel.commitDraft()

    // Drawing mode: the whole video takes the rubber-band drag.
    Rectangle {
        objectName: "privacyCaptureLayer"
        visible: overlayModel.isCreating
        x: overlayModel.videoRect.x
        y: overlayModel.videoRect.y
        width: overlayModel.videoRect.width
        height: overlayModel.videoRect.height
        color: Qt.alpha(Theme.accent, 0.025)
        Accessible.role: Accessible.Graphic
        Accessible.name: BrivelL10n.tr("privacy.drawActive", BrivelL10n.language)

        DragHandler {
            id: drawDrag
            target: null
            dragThreshold: 3
            cursorShape: Qt.CrossCursor
            onCentroidChanged: {
                if (!active) return
                const p = centroid.pressPosition
                const q = centroid.position
                overlayModel.drawBand(p.x + parent.x, p.y + parent.y, q.x + parent.x, q.y + parent.y, false)
            }
            onActiveChanged: {
                if (active) return
                const p = centroid.pressPosition
                const q = centroid.position
                overlayModel.drawBand(p.x + parent.x, p.y + parent.y, q.x + parent.x, q.y + parent.y, true)
            }
        }
    }

    // One item per region shown, made from their number: a drag moves and resizes the regions
    // under items that live on, so the item being dragged keeps its pointer to the end.
    Repeater {
        model: overlayModel.regionCount

        Item {
            id: region
            required property int index
            readonly property var modelData: overlayModel.regions[index] ?? ({})
            objectName: "privacyRegion" + modelData.number
            x: modelData.x
            y: modelData.y
            width: modelData.width
            height: modelData.height
            enabled: !overlayModel.isCreating

            Rectangle {
                anchors.fill: parent
                color: Qt.rgba(1, 1, 1, 0.001)
                border.width: region.modelData.selected ? 2 : 0
                border.color: Theme.accent
            }
            // The dashed outline of a region that is not selected.
            Canvas {
                anchors.fill: parent
                visible: !region.modelData.selected
                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.strokeStyle = Theme.accent
                    ctx.lineWidth = 1
                    ctx.setLineDash([4, 3])
                    ctx.strokeRect(0.5, 0.5, width - 1, height - 1)
                }
            }
            MouseArea {
                property point pressedAt
                anchors.fill: parent
                cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                Accessible.role: Accessible.Button
                Accessible.name: BrivelL10n.tr("privacy.region", BrivelL10n.language) + " " + region.modelData.number
                Accessible.onPressAction: overlayModel.selectRegion(region.modelData.id)
                onPressed: mouse => pressedAt = mapToItem(overlay, mouse.x, mouse.y)
                onClicked: overlayModel.selectRegion(region.modelData.id)
                onPositionChanged: mouse => {
                    const now = mapToItem(overlay, mouse.x, mouse.y)
                    if (Math.abs(now.x - pressedAt.x) < 1 && Math.abs(now.y - pressedAt.y) < 1) return
                    overlayModel.dragRegion(region.modelData.id, -1, now.x - pressedAt.x, now.y - pressedAt.y)
                }
                onReleased: overlayModel.endDrag()
                onCanceled: overlayModel.endDrag()
            }
            Rectangle {
                x: 10 - width / 2
                y: 10 - height / 2
                width: number.implicitWidth + 8
                height: number.implicitHeight + 8
                radius: 4
                color: Theme.accent
                BrivelText {
                    id: number
                    anchors.centerIn: parent
                    text: region.modelData.number
                    size: 11
                    weight: Font.Bold
                    color: "white"
                }
            }
        }
    }

    // The selected region's corner handles, made from their number as the regions are.
    Repeater {
        model: overlayModel.handles.length

        MouseArea {
            id: handle
            required property int index
            readonly property var modelData: overlayModel.handles[index] ?? ({})
            property point pressedAt
            objectName: "privacyHandle" + modelData.corner
            visible: modelData.shown === true || pressed
            x: modelData.x - 11
            y: modelData.y - 11
            width: 22
            height: 22
            cursorShape: modelData.corner === 0 || modelData.corner === 3 ? Qt.SizeFDiagCursor : Qt.SizeBDiagCursor
            Accessible.role: Accessible.Button
            Accessible.name: BrivelL10n.tr("privacy.region", BrivelL10n.language)
            onPressed: mouse => pressedAt = mapToItem(overlay, mouse.x, mouse.y)
            onPositionChanged: mouse => {
                const now = mapToItem(overlay, mouse.x, mouse.y)
                overlayModel.dragRegion(modelData.id, modelData.corner, now.x - pressedAt.x, now.y - pressedAt.y)
            }
            onReleased: overlayModel.endDrag()
            onCanceled: overlayModel.endDrag()

            Rectangle {
                anchors.centerIn: parent
                width: 12
                height: 12
                radius: 3
                color: "white"
                border.width: 2
                border.color: Theme.accent
            }
        }
    }

    Rectangle {
        objectName: "privacyRubberBand"
        visible: overlayModel.hasRubberBand
        x: overlayModel.rubberBand.x
        y: overlayModel.rubberBand.y
        width: overlayModel.rubberBand.width
        height: overlayModel.rubberBand.height
        color: Qt.alpha(Theme.accent, 0.18)
        border.width: 2
        border.color: Theme.accent
    }
}
