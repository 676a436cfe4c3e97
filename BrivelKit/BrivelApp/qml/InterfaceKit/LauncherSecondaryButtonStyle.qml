import QtQuick
import Brivel

// A bordered launcher button as wide as its caption.
BrivelButtonStyle {
    fontSize: 13
    fontWeight: Font.Medium
    horizontalPadding: 14
    frame: BrivelButtonStyle.Frame.FitLabel
    minHeight: 38
    radius: 10
    labelColor: Theme.light.textPrimary
    labelHoverColor: Theme.light.accentDark
    fillColor: Theme.light.background
    fillHoverColor: Theme.opacity(Theme.light.accentSoft, 0.72)
    hasBorder: true
    borderColor: Theme.light.line
    borderHoverColor: Theme.opacity(Theme.light.accent, 0.42)
    pressedScale: 0.985
    disabledOpacity: 0.38
}
