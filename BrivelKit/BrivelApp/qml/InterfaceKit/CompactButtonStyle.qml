import QtQuick
import Brivel

// A small bordered button as wide as its caption.
BrivelButtonStyle {
    fontSize: 11.5
    fontWeight: Font.DemiBold
    horizontalPadding: 11
    frame: BrivelButtonStyle.Frame.FitLabel
    minHeight: 30
    radius: 9
    labelColor: Theme.light.textPrimary
    labelHoverColor: Theme.light.accentDark
    fillColor: Theme.light.background
    fillHoverColor: Theme.light.accentSoft
    hasBorder: true
    borderColor: Theme.light.line
    borderHoverColor: Theme.opacity(Theme.light.accent, 0.36)
    pressedScale: 0.97
    disabledOpacity: 0.38
}
