import QtQuick
import QtQuick.Layouts
import Brivel

// A row of segment buttons filling the menu's width; `items` is a list of {value, label}.
RowLayout {
    id: segments

    property var items: []
    property var selection
    signal activated(var value)

    Layout.fillWidth: true
    Layout.leftMargin: 8
    Layout.rightMargin: 8
    Layout.topMargin: 2
    Layout.bottomMargin: 2
    spacing: 4

    Repeater {
        model: segments.items
        // One choice among the row's: the bus reads it as a radio button, checked when chosen; a
        // click only asks for the segment, the owner's selection checks it. Built on the kit's base,
        // it takes the pointer, Space, Return and Enter and the bus's press alike.
        BrivelAbstractButton {
            id: segment
            required property var modelData
            required property int index
            readonly property bool chosen: modelData.value === segments.selection
            objectName: "inlineSegment" + index
            // Longer labels get more of the row; a label that still does not fit shrinks.
            Layout.fillWidth: true
            Layout.preferredWidth: label.implicitWidth + 16
            implicitHeight: 26
            leftPadding: 8
            rightPadding: 8
            text: modelData.label
            accessibleRole: Accessible.RadioButton
            accessibleChecked: chosen
            Accessible.checkable: true
            background: Rectangle {
                radius: 8
                color: segment.chosen ? Theme.light.accent : Theme.light.background
            }
            contentItem: BrivelText {
                id: label
                text: segment.modelData.label
                size: 11
                weight: Font.Medium
                horizontalAlignment: Text.AlignHCenter
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                elide: Text.ElideRight
                color: segment.chosen ? "white" : Theme.light.textPrimary
            }
            onClicked: segments.activated(modelData.value)
        }
    }
}
