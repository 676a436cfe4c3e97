import QtQuick
import Brivel

// A small capitalised caption above a group of controls. Upper case follows the Unicode default
// mapping, the same in every interface language.
BrivelText {
    property string title: ""

    text: title.toUpperCase()
    size: 11
    weight: Font.DemiBold
    color: Theme.light.textMuted
    font.letterSpacing: 0.8
}
