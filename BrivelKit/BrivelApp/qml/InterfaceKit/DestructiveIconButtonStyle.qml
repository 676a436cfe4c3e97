import QtQuick
import Brivel

// A small square icon button that deletes something.
BrivelButtonStyle {
    fontSize: 12
    fontWeight: Font.DemiBold
    singleLine: false
    frame: BrivelButtonStyle.Frame.Fixed
    fixedSize: 30
    radius: 8
    labelColor: Theme.light.danger
    labelHoverColor: "white"
    fillColor: Theme.opacity(Theme.light.danger, 0.08)
    fillHoverColor: Theme.light.danger
    pressedScale: 0.94
    disabledOpacity: 0.38
    pressAnimationMs: 120
}
