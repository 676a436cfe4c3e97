import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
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
        // A radio button of the toolkit, so that a screen reader reads each segment as one, checked
        // when chosen (the toolkit gives a plain button its own role and state when accessibility
        // starts); a click only asks for the segment, the owner's selection checks it.
        T.RadioButton {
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
            hoverEnabled: true
            focusPolicy: Qt.StrongFocus
            checkable: false
            checked: chosen
            Accessible.name: modelData.label
            autoExclusive: false
            Accessible.onPressAction: if (enabled) clicked()
            background: Rectangle {
                radius: 8
                color: segment.chosen ? Theme.light.accent : Theme.light.background
                border.width: segment.activeFocus ? 2 : 0
                border.color: Theme.light.accentDark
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
            Keys.onReturnPressed: clicked()
        }
    }
}
