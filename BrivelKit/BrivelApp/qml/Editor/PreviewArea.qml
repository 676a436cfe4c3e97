import QtQuick
import QtQuick.Layouts
import Brivel

// The preview area of the centre column: the canvas (the edit at the playhead as the export
// renders it) on a rounded card, the camera bubble's drag, the click that places a zoom while
// zoom creation is on, and the button that brings back a closed transcript panel.
// `privacyOverlaySlot` lies over the picture while the privacy editor is open.
Rectangle {
    id: area

    required property EditorWindowModel editorWindow
    property bool showsScriptToggle: false
    property alias canvas: canvas
    property alias privacyOverlaySlot: privacyOverlaySlot

    readonly property EditorViewModel editor: editorWindow.editor
    readonly property bool exporting: editorWindow.exportModel.isExporting

    color: Theme.light.canvas
    clip: true

    Item {
        id: stage
        anchors.fill: parent
        anchors.margins: Theme.spacing.lg

        SoftShadow {
            x: canvas.canvasRect.x
            y: canvas.canvasRect.y
            width: canvas.canvasRect.width
            height: canvas.canvasRect.height
            color: Theme.light.shadow.level2
            radius: 16
            offsetY: 8
            cornerRadius: Theme.radius.card
        }

        PreviewCanvas {
            id: canvas
            objectName: "previewCanvas"
            anchors.fill: parent
            editor: area.editor
            player: area.editorWindow.player
            transcription: area.editorWindow.transcription
            isExporting: area.exporting
            cornerRadius: Theme.radius.card
            Accessible.role: Accessible.Graphic
            Accessible.name: BrivelL10n.tr("editor.preview", BrivelL10n.language)

            // A click places a zoom while zoom creation is on.
            MouseArea {
                anchors.fill: parent
                enabled: area.editor.isCreatingZoom
                cursorShape: enabled ? Qt.CrossCursor : Qt.ArrowCursor
                onClicked: mouse => canvas.tap(mouse.x, mouse.y)
            }

            Loader {
                id: privacyOverlaySlot
                objectName: "privacyOverlaySlot"
                x: canvas.canvasRect.x
                y: canvas.canvasRect.y
                width: canvas.canvasRect.width
                height: canvas.canvasRect.height
                active: area.editor.showPrivacyEditor && !area.exporting
                property EditorWindowModel editorWindow: area.editorWindow
                sourceComponent: PrivacyPreviewOverlay {
                    editor: area.editor
                    player: area.editorWindow.player
                }
            }

            // The camera bubble follows the pointer once it moved 10 points (overlay layout only).
            MouseArea {
                id: bubbleDrag
                objectName: "bubbleDragArea"
                readonly property rect bubble: canvas.bubbleRect
                property point pressedAt
                property bool dragging: false
                x: bubble.x
                y: bubble.y
                width: bubble.width
                height: bubble.height
                enabled: canvas.bubbleDraggable
                visible: enabled
                cursorShape: dragging ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                Accessible.name: BrivelL10n.tr("editor.cameraBubble", BrivelL10n.language)
                onPressed: mouse => {
                    pressedAt = mapToItem(canvas, mouse.x, mouse.y)
                    dragging = false
                }
                onPositionChanged: mouse => {
                    const now = mapToItem(canvas, mouse.x, mouse.y)
                    const dx = now.x - pressedAt.x
                    const dy = now.y - pressedAt.y
                    if (!dragging && Math.hypot(dx, dy) < 10) return
                    dragging = true
                    canvas.dragBubble(dx, dy)
                }
                onReleased: {
                    dragging = false
                    canvas.endBubbleDrag()
                }
                onCanceled: {
                    dragging = false
                    canvas.endBubbleDrag()
                }
            }
        }

        Rectangle {
            x: canvas.canvasRect.x
            y: canvas.canvasRect.y
            width: canvas.canvasRect.width
            height: canvas.canvasRect.height
            radius: Theme.radius.card
            color: "transparent"
            border.width: 1
            border.color: Theme.light.line
            antialiasing: true
        }
    }

    BrivelButton {
        objectName: "showScriptButton"
        visible: area.showsScriptToggle
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: Theme.spacing.md
        symbol: "text.bubble"
        Accessible.name: BrivelL10n.tr("editor.showScript", BrivelL10n.language)
        style: CircularSecondaryButtonStyle { diameter: 28 }
        onClicked: area.editorWindow.isScriptPanelOpen = true
        BrivelToolTip {
            text: BrivelL10n.tr("editor.showScript", BrivelL10n.language)
            visible: parent.hovered
        }
    }
}
