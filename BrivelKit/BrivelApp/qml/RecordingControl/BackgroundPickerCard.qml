import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The camera background picker beside the bubble: no background, blur, or one of five colours.
Item {
    id: root

    required property BackgroundPickerModel picker
    readonly property string language: BrivelL10n.language

    implicitWidth: 224
    implicitHeight: column.implicitHeight + 32

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Theme.light.background
        border.width: 1
        border.color: Theme.light.line
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 14

        BrivelText {
            text: BrivelL10n.tr("launcher.cameraBackground", root.language)
            size: 12
            weight: Font.DemiBold
            color: Theme.light.textMuted
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            PickerOptionRow {
                objectName: "pickerNone"
                Layout.fillWidth: true
                title: BrivelL10n.tr("effects.noBackground", root.language)
                selected: root.picker.isNoneSelected
                onClicked: root.picker.chooseNone()
            }
            PickerOptionRow {
                objectName: "pickerBlur"
                Layout.fillWidth: true
                title: BrivelL10n.tr("effects.blur", root.language)
                selected: root.picker.isBlurSelected
                onClicked: root.picker.chooseBlur()
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 8
            BrivelText {
                text: BrivelL10n.tr("effects.color", root.language)
                size: 11
                weight: Font.Medium
                color: Theme.light.textMuted
            }
            Row {
                spacing: 10
                Repeater {
                    model: root.picker.swatches
                    delegate: BrivelAbstractButton {
                        id: swatch
                        required property string modelData
                        required property int index
                        objectName: "pickerSwatch" + index
                        implicitWidth: 28
                        implicitHeight: 28
                        hoverEnabled: true
                        focusPolicy: Qt.NoFocus
                        accessibleRole: Accessible.RadioButton
                        Accessible.name: Theme.colorName(modelData, root.language)
                        Accessible.description: modelData
                        accessibleChecked: root.picker.selectedSwatch === index
                        onClicked: root.picker.chooseColor(modelData)
                        background: Rectangle {
                            radius: 14
                            color: swatch.modelData
                            border.width: root.picker.selectedSwatch === swatch.index ? 2 : 1
                            border.color: root.picker.selectedSwatch === swatch.index ? Theme.light.accent
                                                                                      : Theme.light.line
                        }
                        PillHint {
                            target: swatch
                            text: swatch.modelData
                            shown: swatch.hovered
                        }
                    }
                }
            }
        }
    }
}
