import QtQuick

// A soft shadow behind a rounded shape, drawn as a few widening translucent outlines so that it
// renders alike with or without GPU effects. Place it as a sibling under the shape, filling it.
Item {
    id: shadow

    property color color: "transparent"
    property real radius: 0        // blur radius
    property real offsetX: 0
    property real offsetY: 0
    property real cornerRadius: 0

    readonly property int layers: Math.max(1, Math.ceil(radius))

    Repeater {
        model: shadow.color.a > 0 ? shadow.layers : 0
        Rectangle {
            required property int index
            readonly property real spread: shadow.radius * (index + 1) / shadow.layers - shadow.radius / 2
            x: shadow.offsetX - spread
            y: shadow.offsetY - spread
            width: shadow.width + 2 * spread
            height: shadow.height + 2 * spread
            radius: shadow.cornerRadius + spread
            antialiasing: true
            // Overlapping layers add up to about the full opacity next to the shape and fade outward.
            color: Qt.rgba(shadow.color.r, shadow.color.g, shadow.color.b, shadow.color.a / shadow.layers)
        }
    }
}
