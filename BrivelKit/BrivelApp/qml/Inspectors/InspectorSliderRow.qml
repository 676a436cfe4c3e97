import QtQuick
import QtQuick.Layouts
import Brivel

// A slider row of an inspector: its title, the slider, and (when `valueText` is set) the value in
// monospaced digits in a frame `valueWidth` wide, aligned trailing. The owner keeps the value:
//     InspectorSliderRow { title: ...; from: 0; to: 1; step: 0.1; value: m.easeIn
//                          onMoved: value => m.setEaseIn(value) }
RowLayout {
    id: row

    property string title: ""
    property string valueText: ""
    property real valueWidth: 30
    property real value: 0
    property real from: 0
    property real to: 1
    property real step: 0
    // Rows of one section share a title width (the widest title's), so their sliders line up.
    property real titleWidth: 0
    readonly property real implicitTitleWidth: Math.ceil(titleText.implicitWidth)
    readonly property alias slider: slider

    signal moved(real value)

    Layout.fillWidth: true
    spacing: Theme.spacing.sm

    BrivelText {
        id: titleText
        objectName: "title"
        text: row.title
        size: 12
        Layout.preferredWidth: Math.min(row.titleWidth > 0 ? row.titleWidth : row.implicitTitleWidth, 110)
        elide: Text.ElideRight
    }
    BrivelSlider {
        id: slider
        objectName: "slider"
        Layout.fillWidth: true
        Layout.minimumWidth: 60
        from: row.from
        to: row.to
        step: row.step
        value: row.value
        accessibleName: row.title
        accessibleValue: row.valueText
        onMoved: row.moved(value)
    }
    BrivelText {
        objectName: "valueText"
        visible: row.valueText !== ""
        text: row.valueText
        size: 12
        monospaced: true
        color: Theme.light.textSecondary
        horizontalAlignment: Text.AlignRight
        Layout.preferredWidth: Math.max(row.valueWidth, Math.ceil(implicitWidth))
    }
}
