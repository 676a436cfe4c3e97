import QtQuick
import Brivel

// A bordered circular icon button of `diameter` points.
BrivelButtonStyle {
    property real diameter: 28

    fontSize: 12
    fontWeight: Font.Medium
    singleLine: false
    frame: BrivelButtonStyle.Frame.Fixed
    fixedSize: diameter
    shape: BrivelButtonStyle.Shape.Circle
    labelColor: Theme.light.textPrimary
    fillColor: Theme.light.surface
    fillHoverColor: Theme.light.accentSoft
    hasBorder: true
    borderColor: Theme.light.line
    borderHoverColor: Theme.opacity(Theme.light.accent, 0.32)
    hoverScale: 1.04
    pressedOpacity: 0.85
    disabledOpacity: 0.4
}
