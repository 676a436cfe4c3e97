import QtQuick
import Brivel

// A filled main action in `tint`: Theme.accent for ordinary actions, Theme.light.danger for a
// destructive one.
BrivelButtonStyle {
    property color tint: Theme.accent

    fontSize: 13
    fontWeight: Font.DemiBold
    minimumScale: 0.88
    horizontalPadding: 14
    frame: BrivelButtonStyle.Frame.FillWidth
    minHeight: 38
    radius: Theme.radius.control
    labelColor: "white"
    fillColor: tint
    fillHoverColor: Theme.opacity(tint, 0.86)
    hasBorder: true
    borderColor: Qt.rgba(1, 1, 1, 0)
    borderHoverColor: Qt.rgba(1, 1, 1, 0.22)
    pressedScale: 0.985
    disabledOpacity: 0.38
    pressAnimationMs: 120
}
