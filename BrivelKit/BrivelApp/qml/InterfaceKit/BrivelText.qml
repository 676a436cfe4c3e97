import QtQuick
import Brivel

// Interface text: the interface font at `size` points (whole pixels) and `weight`, one line unless
// the caller allows wrapping. `monospaced` selects the monospaced face, whose digits all have the
// same width.
Text {
    property real size: 13
    property int weight: Font.Normal
    property bool monospaced: false

    color: Theme.light.textPrimary
    font.family: monospaced ? Theme.monospacedFontFamily : Theme.fontFamily
    font.pixelSize: Math.round(size)
    font.weight: weight
    verticalAlignment: Text.AlignVCenter
    wrapMode: Text.NoWrap
}
