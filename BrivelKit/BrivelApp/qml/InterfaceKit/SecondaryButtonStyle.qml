import QtQuick
import Brivel

// A bordered action beside or below a primary one.
BrivelButtonStyle {
    fontSize: 13
    fontWeight: Font.Medium
    minimumScale: 0.88
    horizontalPadding: 14
    frame: BrivelButtonStyle.Frame.FillWidth
    minHeight: 38
    radius: Theme.radius.control
    labelColor: Theme.light.textPrimary
    labelHoverColor: Theme.light.accentDark
    fillColor: Theme.light.background
    fillHoverColor: Theme.opacity(Theme.light.accentSoft, 0.72)
    hasBorder: true
    borderColor: Theme.light.line
    borderHoverColor: Theme.opacity(Theme.light.accent, 0.42)
    pressedScale: 0.985
    disabledOpacity: 0.38
    pressAnimationMs: 120
}
