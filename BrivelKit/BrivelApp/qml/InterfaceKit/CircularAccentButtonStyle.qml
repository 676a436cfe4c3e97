import QtQuick
import Brivel

// A filled circular icon button of `diameter` points.
BrivelButtonStyle {
    property real diameter: 28

    fontSize: 14
    fontWeight: Font.DemiBold
    singleLine: false
    frame: BrivelButtonStyle.Frame.Fixed
    fixedSize: diameter
    shape: BrivelButtonStyle.Shape.Circle
    labelColor: "white"
    fillColor: Theme.accent
    fillHoverColor: Theme.light.accentDark
    hoverScale: 1.04
    pressedOpacity: 0.85
    disabledOpacity: 0.4
}
