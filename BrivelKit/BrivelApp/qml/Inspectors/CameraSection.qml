import QtQuick
import QtQuick.Layouts
import Brivel

// The camera style section: the enable switch and, while the camera is on, its shape, frame and
// size (in the overlay layout), hiding it over the segment under the playhead, and the background
// behind the person. All logic is CameraSectionModel's.
InspectorSection {
    id: section

    required property EditorViewModel editor
    readonly property CameraSectionModel model: cameraModel

    title: BrivelL10n.tr("effects.camera", BrivelL10n.language)
    icon: "person.crop.circle"

    CameraSectionModel {
        id: cameraModel
        editor: section.editor
    }

    BrivelToggle {
        objectName: "cameraEnabled"
        Layout.fillWidth: true
        text: BrivelL10n.tr("effects.enable", BrivelL10n.language)
        checked: cameraModel.enabled
        onToggled: cameraModel.setEnabled(checked)
    }

    ColumnLayout {
        objectName: "cameraRows"
        visible: cameraModel.showsCameraRows
        Layout.fillWidth: true
        spacing: Theme.spacing.sm

        BrivelSegmentedPicker {
            objectName: "shapePicker"
            visible: cameraModel.isOverlay
            Layout.fillWidth: true
            options: [
                { value: "circle", title: BrivelL10n.tr("effects.circle", BrivelL10n.language) },
                { value: "rounded", title: BrivelL10n.tr("effects.rounded", BrivelL10n.language) },
                { value: "square", title: BrivelL10n.tr("effects.rectangle", BrivelL10n.language) }
            ]
            selection: cameraModel.shape
            onActivated: value => cameraModel.setShape(value)
        }
        BrivelSegmentedPicker {
            objectName: "framePicker"
            visible: cameraModel.showsFramePicker
            Layout.fillWidth: true
            options: [
                { value: 1.0, title: BrivelL10n.tr("effects.squareFrame", BrivelL10n.language) },
                { value: 0.625, title: BrivelL10n.tr("effects.portraitFrame", BrivelL10n.language) },
                { value: 1.6, title: BrivelL10n.tr("effects.wideFrame", BrivelL10n.language) }
            ]
            selection: cameraModel.aspectRatio
            onActivated: value => cameraModel.setAspectRatio(value)
        }
        BrivelLabeledSlider {
            objectName: "cameraSize"
            visible: cameraModel.isOverlay
            Layout.fillWidth: true
            title: BrivelL10n.tr("effects.size", BrivelL10n.language)
            valueText: cameraModel.sizeText
            from: 5
            to: 50
            step: 1
            value: cameraModel.size
            onMoved: value => cameraModel.setSize(value)
        }
        InspectorNote {
            visible: cameraModel.isOverlay
            text: BrivelL10n.tr("effects.dragCameraHint", BrivelL10n.language)
            size: 12
            color: Theme.light.textSecondary
        }
        BrivelButton {
            objectName: "hideOnSegment"
            style: SecondaryButtonStyle {}
            enabled: cameraModel.canHideOnSegment
            text: BrivelL10n.tr("effects.hideCameraOnSegment", BrivelL10n.language)
            onClicked: cameraModel.toggleHiddenOnSegment()
        }
        Separator {}
        BrivelText {
            text: BrivelL10n.tr("effects.background", BrivelL10n.language)
            size: 12
            color: Theme.light.textSecondary
        }
        BrivelSegmentedPicker {
            objectName: "backgroundPicker"
            Layout.fillWidth: true
            options: [
                { value: "none", title: BrivelL10n.tr("effects.none", BrivelL10n.language) },
                { value: "blur", title: BrivelL10n.tr("effects.blur", BrivelL10n.language) },
                { value: "color", title: BrivelL10n.tr("effects.color", BrivelL10n.language) }
            ]
            selection: cameraModel.backgroundKind
            onActivated: value => cameraModel.setBackgroundKind(value)
        }
        InspectorNote {
            objectName: "backgroundUnavailable"
            visible: cameraModel.backgroundUnavailable
            color: Theme.light.danger
            text: BrivelL10n.tr("effects.backgroundUnavailable", BrivelL10n.language)
        }
        BrivelLabeledSlider {
            objectName: "blurIntensity"
            visible: cameraModel.backgroundKind === "blur"
            Layout.fillWidth: true
            title: BrivelL10n.tr("effects.intensity", BrivelL10n.language)
            valueText: cameraModel.blurText
            from: 0.3
            to: 1.0
            step: 0.05
            value: cameraModel.blurIntensity
            onMoved: value => cameraModel.setBlurIntensity(value)
        }
        Loader {
            objectName: "colorControls"
            active: cameraModel.backgroundKind === "color"
            visible: active
            Layout.fillWidth: true
            sourceComponent: RowLayout {
                spacing: 6
                Component.onCompleted: cameraModel.showColorControls()

                Repeater {
                    model: cameraModel.swatches
                    ColorSwatch {
                        required property string modelData
                        required property int index
                        objectName: "cameraSwatch" + index
                        side: 20
                        color: modelData
                        isSelected: { cameraModel.currentColor; return cameraModel.isSwatchSelected(modelData) }
                        Accessible.name: Theme.colorName(modelData, BrivelL10n.language)
                        Accessible.description: modelData
                        onClicked: cameraModel.chooseSwatch(modelData)
                    }
                }
                BrivelField {
                    objectName: "cameraHexField"
                    Layout.preferredWidth: 104
                    placeholderText: "#1A1A2E"
                    Accessible.name: BrivelL10n.tr("effects.customColor", BrivelL10n.language)
                    text: cameraModel.hexInput
                    onTextEdited: cameraModel.hexInput = text
                    onAccepted: cameraModel.commitHex()
                }
            }
        }
    }
}
