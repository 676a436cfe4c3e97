import QtQuick
import Brivel

// The capsule-shaped record button; it does not react to hover.
BrivelButtonStyle {
    fontSize: 13
    fontWeight: Font.DemiBold
    singleLine: false
    horizontalPadding: Theme.spacing.md
    verticalPadding: Theme.spacing.sm
    frame: BrivelButtonStyle.Frame.FitLabel
    shape: BrivelButtonStyle.Shape.Capsule
    hasHover: false
    labelColor: "white"
    fillColor: Theme.accent
    hasPressedFill: true
    fillPressedColor: Theme.light.accentDark
    pressedScale: 0.97
    disabledOpacity: 0.4
    pressAnimationMs: 150
    shadowColor: Theme.light.shadow.level2
    shadowRadius: 4
    shadowOffsetY: 2
}
