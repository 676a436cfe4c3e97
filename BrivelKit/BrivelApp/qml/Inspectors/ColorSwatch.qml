import QtQuick
import QtQuick.Templates as T
import Brivel

// A colour swatch button: a rounded square filled with `color` (or, with `gradientTo` set, a
// gradient from the top-leading to the bottom-trailing corner), ringed in the accent when selected.
BrivelAbstractButton {
    id: swatch

    property color color: "black"
    property color gradientTo: "transparent"
    property bool isGradient: false
    property bool isSelected: false
    property real side: 24

    implicitWidth: side
    implicitHeight: side
    focusRingRadius: Theme.radius.swatch
    Accessible.selectable: true
    Accessible.selected: isSelected

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: Theme.radius.swatch
            antialiasing: true
            color: swatch.color
            visible: !swatch.isGradient
        }
        Canvas {
            anchors.fill: parent
            visible: swatch.isGradient
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const fill = ctx.createLinearGradient(0, 0, width, height)
                fill.addColorStop(0, swatch.color)
                fill.addColorStop(1, swatch.gradientTo)
                ctx.fillStyle = fill
                ctx.beginPath()
                ctx.roundedRect(0, 0, width, height, Theme.radius.swatch, Theme.radius.swatch)
                ctx.fill()
            }
            Component.onCompleted: requestPaint()
        }
        Rectangle {
            objectName: "ring"
            anchors.fill: parent
            radius: Theme.radius.swatch
            antialiasing: true
            color: "transparent"
            border.width: swatch.isSelected || swatch.activeFocus ? 2 : 1
            // A hairline keeps light swatches visible on the light panel.
            border.color: swatch.isSelected ? Theme.accent
                                            : (swatch.activeFocus ? Theme.opacity(Theme.accent, 0.5)
                                                                  : Theme.opacity(Theme.light.textPrimary, 0.08))
        }
    }

    BrivelCursorModifier {}
}
