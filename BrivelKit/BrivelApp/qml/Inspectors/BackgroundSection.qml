import QtQuick
import QtQuick.Layouts
import Brivel

// The canvas background section: the kind (colour, gradient, blur, photo) and its controls. A
// photo is checked and copied into the project in the background, with a cancel button while it
// runs; a refused photo shows why in an alert. All logic is BackgroundSectionModel's.
InspectorSection {
    id: section

    required property EditorViewModel editor
    readonly property BackgroundSectionModel model: backgroundModel

    title: BrivelL10n.tr("effects.background", BrivelL10n.language)
    icon: "paintpalette"

    BackgroundSectionModel {
        id: backgroundModel
        editor: section.editor
    }

    BrivelSegmentedPicker {
        objectName: "backgroundTypePicker"
        Layout.fillWidth: true
        columns: 2
        options: [
            { value: "solid", title: BrivelL10n.tr("effects.color", BrivelL10n.language) },
            { value: "gradient", title: BrivelL10n.tr("effects.gradient", BrivelL10n.language) },
            { value: "blur", title: BrivelL10n.tr("effects.blur", BrivelL10n.language) },
            { value: "image", title: BrivelL10n.tr("effects.photo", BrivelL10n.language) }
        ]
        selection: backgroundModel.type
        onActivated: value => backgroundModel.setType(value)
    }

    Loader {
        objectName: "typeControls"
        Layout.fillWidth: true
        sourceComponent: {
            switch (backgroundModel.type) {
            case "solid": return solidControls
            case "gradient": return gradientControls
            case "blur": return blurControls
            case "image": return imageControls
            default: return null
            }
        }
    }

    Component {
        id: solidControls
        ColumnLayout {
            spacing: 8
            Component.onCompleted: backgroundModel.showSolidControls()

            GridLayout {
                Layout.fillWidth: true
                columns: 5
                columnSpacing: 6
                rowSpacing: 6
                Repeater {
                    model: backgroundModel.colorSwatches
                    // A flexible column with the swatch in its middle.
                    Item {
                        id: colorCell
                        required property string modelData
                        required property int index
                        Layout.fillWidth: true
                        Layout.minimumWidth: 10
                        implicitHeight: 24
                        ColorSwatch {
                            objectName: "colorSwatch" + colorCell.index
                            anchors.centerIn: parent
                            color: colorCell.modelData
                            isSelected: {
                                backgroundModel.color
                                return backgroundModel.isColorSelected(colorCell.modelData)
                            }
                            Accessible.name: Theme.colorName(colorCell.modelData, BrivelL10n.language)
                            Accessible.description: colorCell.modelData
                            onClicked: backgroundModel.chooseColor(colorCell.modelData)
                        }
                    }
                }
            }
            BrivelSettingRow {
                title: BrivelL10n.tr("effects.customColor", BrivelL10n.language)
                BrivelField {
                    objectName: "backgroundHexField"
                    width: 112
                    placeholderText: "#1A1A2E"
                    Accessible.name: BrivelL10n.tr("effects.customColor", BrivelL10n.language)
                    text: backgroundModel.hexInput
                    onTextEdited: backgroundModel.hexInput = text
                    onAccepted: backgroundModel.commitSolidHex()
                }
            }
        }
    }

    Component {
        id: gradientControls
        ColumnLayout {
            spacing: 8
            GridLayout {
                Layout.fillWidth: true
                columns: 4
                columnSpacing: 6
                rowSpacing: 6
                Repeater {
                    model: backgroundModel.gradientPresets
                    Item {
                        id: gradientCell
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        Layout.minimumWidth: 10
                        implicitHeight: 24
                        ColorSwatch {
                            objectName: "gradientSwatch" + gradientCell.index
                            anchors.centerIn: parent
                            isGradient: true
                            color: gradientCell.modelData.from
                            gradientTo: gradientCell.modelData.to
                            isSelected: {
                                backgroundModel.gradientFrom
                                backgroundModel.gradientTo
                                return backgroundModel.isGradientSelected(gradientCell.modelData.from,
                                                                          gradientCell.modelData.to)
                            }
                            Accessible.name: BrivelL10n.format("color.gradient",
                                                               [Theme.colorName(gradientCell.modelData.from, BrivelL10n.language),
                                                                Theme.colorName(gradientCell.modelData.to, BrivelL10n.language)],
                                                               BrivelL10n.language)
                            Accessible.description: gradientCell.modelData.from + " – " + gradientCell.modelData.to
                            onClicked: backgroundModel.chooseGradient(gradientCell.modelData.from,
                                                                      gradientCell.modelData.to)
                        }
                    }
                }
            }
            BrivelLabeledSlider {
                objectName: "angleSlider"
                Layout.fillWidth: true
                title: BrivelL10n.tr("effects.angle", BrivelL10n.language)
                valueText: backgroundModel.angleText
                from: 0
                to: 360
                step: 0
                value: backgroundModel.angle
                onMoved: value => backgroundModel.setAngle(value)
            }
        }
    }

    Component {
        id: blurControls
        BrivelLabeledSlider {
            objectName: "blurSlider"
            title: BrivelL10n.tr("effects.blurStrength", BrivelL10n.language)
            valueText: backgroundModel.blurText
            from: 5
            to: 50
            step: 1
            value: backgroundModel.blurAmount
            onMoved: value => backgroundModel.setBlurAmount(value)
        }
    }

    Component {
        id: imageControls
        ColumnLayout {
            spacing: 10

            // The preview decodes off the GUI thread; a reference that does not load shows the
            // empty state.
            Item {
                id: preview
                objectName: "photoPreview"
                readonly property bool loaded: photo.status === Image.Ready
                visible: loaded && !backgroundModel.isImporting
                Layout.fillWidth: true
                Layout.preferredHeight: 92

                Image {
                    id: photo
                    anchors.fill: parent
                    asynchronous: true
                    cache: false
                    fillMode: Image.PreserveAspectCrop
                    sourceSize.width: 640
                    source: backgroundModel.photoUrl
                    clip: true
                }
                RoundedCorners { anchors.fill: parent }
                Rectangle {
                    objectName: "photoBadge"
                    x: 8
                    y: parent.height - height - 8
                    width: Math.min(badgeText.implicitWidth + 16, parent.width - 16)
                    height: badgeText.implicitHeight + 10
                    radius: height / 2
                    color: Qt.rgba(0, 0, 0, 0.62)
                    BrivelText {
                        id: badgeText
                        anchors.centerIn: parent
                        width: parent.width - 16
                        text: backgroundModel.photoName
                        size: 11
                        weight: Font.Medium
                        color: "white"
                        elide: Text.ElideRight
                    }
                }
            }
            RowLayout {
                visible: preview.loaded && !backgroundModel.isImporting
                spacing: 8
                BrivelButton {
                    objectName: "replacePhotoButton"
                    style: SecondaryButtonStyle {}
                    text: BrivelL10n.tr("effects.replacePhoto", BrivelL10n.language)
                    onClicked: backgroundModel.choosePhoto()
                }
                BrivelButton {
                    objectName: "removePhotoButton"
                    style: SecondaryButtonStyle {}
                    text: BrivelL10n.tr("effects.removePhoto", BrivelL10n.language)
                    onClicked: backgroundModel.removePhoto()
                }
            }

            ColumnLayout {
                visible: !preview.loaded && !backgroundModel.isImporting
                spacing: 10
                BrivelButton {
                    objectName: "choosePhotoButton"
                    style: PrimaryButtonStyle { tint: Theme.accent }
                    symbol: "photo.badge.plus"
                    text: BrivelL10n.tr("effects.choosePhoto", BrivelL10n.language)
                    onClicked: backgroundModel.choosePhoto()
                }
                InspectorNote {
                    text: BrivelL10n.tr("effects.photoStoredInProject", BrivelL10n.language)
                }
            }

            RowLayout {
                objectName: "photoImport"
                visible: backgroundModel.isImporting
                Layout.fillWidth: true
                spacing: 8
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 6
                    BrivelText {
                        Layout.fillWidth: true
                        text: BrivelL10n.tr("effects.importingPhoto", BrivelL10n.language)
                        size: 12
                        color: Theme.light.textSecondary
                        elide: Text.ElideRight
                    }
                    IndeterminateBar {
                        Layout.fillWidth: true
                        Accessible.name: BrivelL10n.tr("effects.importingPhoto", BrivelL10n.language)
                    }
                }
                BrivelButton {
                    objectName: "cancelImportButton"
                    style: CompactButtonStyle {}
                    text: BrivelL10n.tr("effects.cancelImport", BrivelL10n.language)
                    onClicked: backgroundModel.cancelImport()
                }
            }
        }
    }

    LibraryDialog {
        id: errorAlert
        objectName: "photoErrorAlert"
        title: BrivelL10n.tr("effects.photoImportFailed", BrivelL10n.language)
        message: backgroundModel.photoError
        visible: backgroundModel.photoError !== ""
        onClosed: backgroundModel.dismissError()

        BrivelButton {
            objectName: "photoErrorOk"
            Layout.fillWidth: true
            style: PrimaryButtonStyle { tint: Theme.accent }
            text: BrivelL10n.tr("common.ok", BrivelL10n.language)
            onClicked: errorAlert.close()
        }
    }
}
