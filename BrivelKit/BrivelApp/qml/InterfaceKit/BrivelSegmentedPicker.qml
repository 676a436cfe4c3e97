import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// A choice among a few options, drawn as a well of segments in one row, or in a grid of
// `columns` columns when columns is at least 1. `options` is a list of {value, title} with titles
// already localized. Picking a segment emits activated(value), also for the selected one; the
// owner writes the value back:
//     BrivelSegmentedPicker { options: [...]; selection: settings.shape
//                             onActivated: value => settings.shape = value }
Item {
    id: picker

    property var selection
    property var options: []
    property int columns: 0

    signal activated(var value)

    readonly property int columnCount: columns >= 1 ? columns : Math.max(1, options.length)
    readonly property int rowCount: Math.ceil(options.length / columnCount)
    readonly property real gap: 4
    readonly property real inset: 3

    implicitWidth: well.implicitWidth
    implicitHeight: well.implicitHeight

    Rectangle {
        id: well
        anchors.fill: parent
        implicitWidth: 2 * picker.inset + picker.columnCount * grid.widestSegment
                       + (picker.columnCount - 1) * picker.gap
        implicitHeight: 2 * picker.inset + grid.implicitHeight
        radius: Theme.radius.control
        color: Theme.light.controlFill
        border.width: 1
        border.color: Theme.light.line

        Grid {
            id: grid

            readonly property real widestSegment: {
                let widest = 10
                for (let i = 0; i < repeater.count; ++i) {
                    const segment = repeater.itemAt(i)
                    if (segment) widest = Math.max(widest, segment.implicitWidth)
                }
                return widest
            }
            readonly property real cellWidth:
                Math.max(10, (width - (picker.columnCount - 1) * columnSpacing) / picker.columnCount)

            x: picker.inset
            y: picker.inset
            width: parent.width - 2 * picker.inset
            columns: picker.columnCount
            columnSpacing: picker.gap
            rowSpacing: picker.gap

            Repeater {
                id: repeater
                model: picker.options

                BrivelSegmentButtonStyle {
                    required property var modelData
                    required property int index

                    objectName: "segment" + index
                    width: grid.cellWidth
                    text: modelData.title
                    isSelected: modelData.value === picker.selection
                    onClicked: picker.activated(modelData.value)
                }
            }
        }
    }

    // One segment: a caption that may shrink to 0.78 of its size, on a white plate when selected.
    component BrivelSegmentButtonStyle: BrivelAbstractButton {
        id: segment

        property bool isSelected: false
        readonly property bool isHovered: hovered && enabled

        hoverEnabled: true
        focusPolicy: Qt.StrongFocus
        leftPadding: 4
        rightPadding: 4
        implicitWidth: caption.implicitWidth + leftPadding + rightPadding
        implicitHeight: Math.max(30, caption.implicitHeight)
        opacity: pressed ? 0.78 : 1

        // One choice among the picker's: the bus reads it as a radio button, checked when chosen.
        accessibleRole: Accessible.RadioButton
        accessibleChecked: isSelected
        Accessible.checkable: true
        Accessible.selectable: true
        Accessible.selected: isSelected

        background: Item {
            SoftShadow {
                anchors.fill: parent
                color: segment.isSelected ? Theme.opacity(Theme.light.shadowColor, 0.72) : "transparent"
                radius: 3
                offsetY: 1
                cornerRadius: Theme.radius.swatch
            }
            Rectangle {
                objectName: "segmentBackground"
                anchors.fill: parent
                radius: Theme.radius.swatch
                antialiasing: true
                color: segment.isSelected ? Theme.light.surface
                                          : (segment.isHovered ? Theme.opacity(Theme.light.surface, 0.58)
                                                               : "transparent")
            }
        }

        contentItem: BrivelText {
            id: caption
            text: segment.text
            size: 11.5
            weight: segment.isSelected ? Font.DemiBold : Font.Medium
            color: segment.isSelected ? Theme.light.textPrimary : Theme.light.textSecondary
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.ceil(size * 0.78)
        }

        BrivelCursorModifier {}
    }
}
