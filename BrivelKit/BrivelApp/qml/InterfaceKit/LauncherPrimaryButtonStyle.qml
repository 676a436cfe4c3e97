import QtQuick
import Brivel

// The large main button of the recording launcher.
BrivelButtonStyle {
    fontSize: 15
    fontWeight: Font.DemiBold
    horizontalPadding: Theme.launcher.spacing.buttonHorizontal
    frame: BrivelButtonStyle.Frame.FillWidth
    minHeight: Theme.launcher.controlMinHeight
    radius: 12
    labelColor: "white"
    fillColor: Theme.light.accent
    fillHoverColor: Theme.light.accentDark
    hasPressedFill: true
    fillPressedColor: Theme.light.accentDark
    pressedScale: 0.985
    disabledOpacity: 0.38
}
