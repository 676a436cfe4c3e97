import QtQuick
import Brivel

// Rounds the corners of the picture under it: paints the outside of each corner's arc in `color`
// (the colour around the picture).
Canvas {
    id: corners

    property real radius: Theme.radius.control
    property color color: Theme.light.surface

    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d")
        ctx.reset()
        ctx.fillStyle = corners.color
        ctx.fillRule = Qt.OddEvenFill
        ctx.beginPath()
        ctx.rect(0, 0, width, height)
        ctx.roundedRect(0, 0, width, height, radius, radius)
        ctx.fill()
    }
}
