import QtQuick
import QtQuick.Layouts
import Brivel

// The title of a section of the drawing-tools menu, in capitals.
BrivelText {
    Layout.fillWidth: true
    Layout.leftMargin: 8
    Layout.rightMargin: 8
    Layout.topMargin: 4
    Layout.bottomMargin: 2
    size: 10
    weight: Font.DemiBold
    font.capitalization: Font.AllUppercase
    font.letterSpacing: 0.6
    color: Theme.light.textMuted
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
