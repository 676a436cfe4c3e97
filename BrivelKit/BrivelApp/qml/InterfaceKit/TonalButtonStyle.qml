import QtQuick
import Brivel

// An accent-tinted action without a border.
BrivelButtonStyle {
    fontSize: 13
    fontWeight: Font.DemiBold
    minimumScale: 0.88
    horizontalPadding: 14
    frame: BrivelButtonStyle.Frame.FillWidth
    minHeight: 38
    radius: Theme.radius.control
    labelColor: Theme.light.accent
    labelHoverColor: Theme.light.accentDark
    fillColor: Theme.opacity(Theme.light.accentSoft, 0.62)
    fillHoverColor: Theme.light.accentSoft
    pressedScale: 0.985
    disabledOpacity: 0.38
    pressAnimationMs: 120
}
