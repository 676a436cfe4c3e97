import QtQuick
import Brivel

// The action buttons of the transcript panel: their caption is never shrunk or cut off.
BrivelButtonStyle {
    fontSize: 12.5
    fontWeight: Font.DemiBold
    keepsLabelWidth: true
    horizontalPadding: 14
    frame: BrivelButtonStyle.Frame.FillWidth
    minHeight: 38
    radius: 10
    labelColor: Theme.light.textPrimary
    labelHoverColor: Theme.light.accentDark
    fillColor: Theme.light.background
    fillHoverColor: Theme.opacity(Theme.light.accentSoft, 0.72)
    hasBorder: true
    borderColor: Theme.light.line
    borderHoverColor: Theme.opacity(Theme.light.accent, 0.4)
    pressedScale: 0.985
    disabledOpacity: 0.38
}
