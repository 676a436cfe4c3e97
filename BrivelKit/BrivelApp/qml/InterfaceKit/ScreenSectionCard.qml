import QtQuick
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Brivel

// One section of a page: a small capitalised caption above a white rounded panel with a hairline
// border. The content (one item; several items arranged in a column by the caller) sits at the
// panel's leading edge with 20 points of padding and is clipped to the rounded outline.
// A column of plain positioning, not a layout: a nested layout that had been invalidated once
// missed later changes of its content's height, and the card kept its old size.
Column {
    id: card

    property string title: ""
    default property alias content: contentHolder.data

    spacing: Theme.spacing.row
    Layout.fillWidth: true

    BrivelGroupLabel {
        objectName: "caption"
        title: card.title
    }
    Item {
        id: panel
        objectName: "panel"
        width: card.width
        implicitWidth: contentHolder.implicitWidth + 2 * Theme.spacing.md
        implicitHeight: contentHolder.implicitHeight + 2 * Theme.spacing.md

        Item {
            id: clipped
            anchors.fill: parent
            // Rounded clipping needs the GPU scene graph; the software renderer clips to the
            // rectangle instead.
            readonly property bool roundedClip: GraphicsInfo.api !== GraphicsInfo.Software
            clip: !roundedClip
            layer.enabled: roundedClip
            layer.smooth: true
            layer.effect: OpacityMask {
                maskSource: Rectangle {
                    width: clipped.width
                    height: clipped.height
                    radius: Theme.radius.card
                }
            }

            Rectangle {
                anchors.fill: parent
                radius: Theme.radius.card
                color: Theme.light.surface
            }
            Item {
                id: contentHolder
                objectName: "content"
                x: Theme.spacing.md
                y: Theme.spacing.md
                width: parent.width - 2 * Theme.spacing.md
                height: parent.height - 2 * Theme.spacing.md
                implicitWidth: childrenRect.width
                implicitHeight: childrenRect.height
            }
        }
        Rectangle {
            objectName: "border"
            anchors.fill: parent
            radius: Theme.radius.card
            antialiasing: true
            color: "transparent"
            border.width: 1
            border.color: Theme.light.line
        }
    }
}
