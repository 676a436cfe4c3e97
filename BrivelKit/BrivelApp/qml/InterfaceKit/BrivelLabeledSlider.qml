import QtQuick
import QtQuick.Layouts
import Brivel

// A slider with its title and its formatted value above it. The owner keeps the value:
//     BrivelLabeledSlider { title: ...; valueText: ...; from: 0; to: 2; step: 0.05
//                           value: mix.gain; onMoved: value => mix.gain = value }
ColumnLayout {
    id: labeled

    property string title: ""
    property string valueText: ""
    property real value: 0
    property real from: 0
    property real to: 1
    property real step: 0

    signal moved(real value)

    spacing: Theme.spacing.sm

    RowLayout {
        Layout.fillWidth: true
        spacing: 6

        BrivelText {
            objectName: "title"
            text: labeled.title
            size: 13
            weight: Font.Medium
            elide: Text.ElideRight
            Layout.fillWidth: true
            Layout.minimumWidth: 0
        }
        BrivelText {
            objectName: "valueText"
            text: labeled.valueText
            size: 12
            monospaced: true
            color: Theme.light.textSecondary
            horizontalAlignment: Text.AlignRight
            Layout.preferredWidth: Math.max(52, Math.ceil(implicitWidth))
        }
    }
    BrivelSlider {
        objectName: "slider"
        Layout.fillWidth: true
        from: labeled.from
        to: labeled.to
        step: labeled.step
        value: labeled.value
        accessibleName: labeled.title
        accessibleValue: labeled.valueText
        onMoved: labeled.moved(value)
    }
}
