import QtQuick
import QtQuick.Layouts
import Brivel

// The camera layout section: over the screen (with four corner positions) or in a column on the
// left or right (with its width), for the whole video or, with the switch on, only the segment
// under the playhead. Empty without an enabled camera. All logic is CameraLayoutSectionModel's.
InspectorSection {
    id: section

    required property EditorViewModel editor
    readonly property CameraLayoutSectionModel model: layoutModel

    visible: layoutModel.shown
    title: BrivelL10n.tr("effects.cameraLayout", BrivelL10n.language)
    icon: "rectangle.split.2x1"

    CameraLayoutSectionModel {
        id: layoutModel
        editor: section.editor
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 3
        BrivelToggle {
            objectName: "thisSegmentSwitch"
            Layout.fillWidth: true
            enabled: layoutModel.hasCurrentSegment
            text: BrivelL10n.tr("effects.cameraLayoutThisSegment", BrivelL10n.language)
            checked: layoutModel.appliesToCurrentSegment
            onToggled: layoutModel.appliesToCurrentSegment = checked
        }
        InspectorNote {
            objectName: "segmentDescription"
            visible: layoutModel.appliesToCurrentSegment
            text: { BrivelL10n.language; return layoutModel.segmentDescription }
            size: 12
            color: Theme.light.textSecondary
        }
    }

    BrivelSegmentedPicker {
        objectName: "layoutPicker"
        Layout.fillWidth: true
        options: [
            { value: "overlay", title: BrivelL10n.tr("effects.cameraOverlay", BrivelL10n.language) },
            { value: "left", title: BrivelL10n.tr("effects.cameraLeft", BrivelL10n.language) },
            { value: "right", title: BrivelL10n.tr("effects.cameraRight", BrivelL10n.language) }
        ]
        selection: layoutModel.layout
        onActivated: value => layoutModel.setLayout(value)
    }

    BrivelLabeledSlider {
        objectName: "columnWidthSlider"
        visible: layoutModel.layout !== "overlay"
        Layout.fillWidth: true
        title: BrivelL10n.tr("effects.columnWidth", BrivelL10n.language)
        valueText: layoutModel.columnWidthText
        from: 20
        to: 45
        step: 1
        value: layoutModel.columnWidth
        onMoved: value => layoutModel.setColumnWidth(value)
    }

    RowLayout {
        objectName: "cornerButtons"
        visible: layoutModel.layout === "overlay"
        Layout.fillWidth: true
        Repeater {
            model: 4
            BrivelButton {
                required property int index
                objectName: "corner" + index
                Layout.fillWidth: true
                style: SecondaryButtonStyle {}
                symbol: layoutModel.positionSymbol(index)
                Accessible.name: BrivelL10n.tr("effects.cameraPosition." + index, BrivelL10n.language)
                onClicked: layoutModel.choosePosition(index)
            }
        }
    }
    InspectorNote {
        visible: layoutModel.layout === "overlay"
        text: BrivelL10n.tr("effects.dragCameraHint", BrivelL10n.language)
        size: 12
        color: Theme.light.textSecondary
    }
}
