import QtQuick

// What a button style decides, read by BrivelButton: the label's font and colours, the frame, the
// shape, and the reaction to hover, press and the disabled state. Each style of the application is
// one file that sets these values (PrimaryButtonStyle.qml, SecondaryButtonStyle.qml, ...). A style
// holds no state, so one style object may serve several buttons.
QtObject {
    enum Frame { FillWidth, FitLabel, Fixed }
    enum Shape { Rounded, Capsule, Circle }

    // Label: the interface font; one line that may shrink to minimumScale before it is cut off
    // with an ellipsis, or as many lines as needed when singleLine is false.
    property real fontSize: 13
    property int fontWeight: Font.Medium
    property bool singleLine: true
    property real minimumScale: 1
    // Never narrower than the label: the caption is neither shrunk nor cut off.
    property bool keepsLabelWidth: false
    property real horizontalPadding: 0
    property real verticalPadding: 0

    property int frame: BrivelButtonStyle.Frame.FitLabel
    property real minHeight: 0
    property real fixedSize: 0       // width and height of a Fixed frame
    property int shape: BrivelButtonStyle.Shape.Rounded
    property real radius: 0          // of a Rounded shape

    // Hover applies only while the button is enabled; a style without hover never changes with it.
    property bool hasHover: true
    property color labelColor: "black"
    property color labelHoverColor: labelColor
    property color fillColor: "transparent"
    property color fillHoverColor: fillColor
    // The fill while pressed, when the style has one.
    property bool hasPressedFill: false
    property color fillPressedColor: fillColor
    // A 1-pixel line inside the shape's edge.
    property bool hasBorder: false
    property color borderColor: "transparent"
    property color borderHoverColor: borderColor

    property real pressedScale: 1
    property real hoverScale: 1
    property real pressedOpacity: 1
    property real disabledOpacity: 0.38
    // Changes caused by pressing ease out over this many milliseconds; 0 means at once.
    property int pressAnimationMs: 0

    property color shadowColor: "transparent"
    property real shadowRadius: 0
    property real shadowOffsetY: 0
}
