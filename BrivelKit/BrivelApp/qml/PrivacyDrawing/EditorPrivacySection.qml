import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The privacy tool's section: the drawing button, the hint, the selected region's mode, strength
// and removal, one row per region (selects it and moves the playhead to its start), and the hint
// about regions staying fixed. All logic is PrivacySectionModel's.
ColumnLayout {
    id: section

    required property EditorViewModel editor
    required property PlayerController player
    readonly property PrivacySectionModel model: privacyModel

    spacing: 14

    PrivacySectionModel {
        id: privacyModel
        editor: section.editor
        player: section.player
    }

    BrivelButton {
        objectName: "privacyDrawButton"
        Layout.fillWidth: true
        style: PrimaryButtonStyle { tint: Theme.accent }
        symbol: privacyModel.isCreatingPrivacy ? "xmark" : "plus"
        text: BrivelL10n.tr(privacyModel.isCreatingPrivacy ? "privacy.drawActive" : "privacy.addInline",
                            BrivelL10n.language)
        onClicked: privacyModel.toggleDrawing()
    }

    BrivelText {
        objectName: "privacyInlineHint"
        Layout.fillWidth: true
        text: BrivelL10n.tr("privacy.inlineHint", BrivelL10n.language)
        size: 12
        color: Theme.light.textSecondary
        wrapMode: Text.Wrap
    }

    RowLayout {
        objectName: "privacyModeRow"
        visible: privacyModel.hasSelection
        Layout.fillWidth: true
        spacing: 6

        Repeater {
            model: [ { value: "blur", key: "privacy.blur" }, { value: "solid", key: "privacy.solid" } ]

            BrivelAbstractButton {
                id: modeButton
                required property var modelData
                readonly property bool current: privacyModel.mode === modelData.value
                objectName: "privacyMode_" + modelData.value
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: implicitContentHeight + topPadding + bottomPadding
                focusPolicy: Qt.StrongFocus
                padding: 9
                Accessible.role: Accessible.Button
                Accessible.name: label.text
                Accessible.checkable: true
                accessibleChecked: current
                contentItem: BrivelText {
                    id: label
                    text: BrivelL10n.tr(modeButton.modelData.key, BrivelL10n.language)
                    size: 11
                    weight: Font.Bold
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    color: modeButton.current ? Theme.light.accent : Theme.light.textPrimary
                }
                background: Rectangle {
                    radius: 8
                    color: modeButton.current ? Qt.alpha(Theme.accent, 0.16) : Qt.alpha("#8e8e93", 0.08)
                    border.width: modeButton.activeFocus ? 2 : 0
                    border.color: Theme.accent
                }
                onClicked: privacyModel.setMode(modelData.value)
                BrivelCursorModifier {}
            }
        }
    }

    BrivelLabeledSlider {
        objectName: "privacyStrength"
        visible: privacyModel.hasSelection && privacyModel.mode === "blur"
        Layout.fillWidth: true
        title: BrivelL10n.tr("privacy.strength", BrivelL10n.language)
        valueText: privacyModel.strengthText
        from: 4
        to: 80
        step: 2
        value: privacyModel.strength
        onMoved: value => privacyModel.setStrength(value)
    }

    // A plain destructive button: the trash symbol and its word, in the accent colour.
    BrivelButton {
        objectName: "privacyRemove"
        visible: privacyModel.hasSelection
        text: BrivelL10n.tr("privacy.remove", BrivelL10n.language)
        symbol: "trash"
        style: BrivelButtonStyle {
            fontSize: 12
            fontWeight: Font.DemiBold
            horizontalPadding: 2
            verticalPadding: 4
            labelColor: Theme.accent
            labelHoverColor: Qt.darker(Theme.accent, 1.15)
            pressedOpacity: 0.7
        }
        onClicked: privacyModel.removeSelected()
    }

    Repeater {
        model: privacyModel.regions

        BrivelAbstractButton {
            id: row
            required property var modelData
            required property int index
            objectName: "privacyRow" + index
            Layout.fillWidth: true
            implicitWidth: implicitContentWidth + leftPadding + rightPadding
            implicitHeight: implicitContentHeight + topPadding + bottomPadding
            focusPolicy: Qt.StrongFocus
            padding: 10
            Accessible.role: Accessible.Button
            Accessible.name: rowTitle.text
            Accessible.selectable: true
            Accessible.selected: modelData.selected
            contentItem: RowLayout {
                spacing: 6
                BrivelText {
                    id: rowTitle
                    Layout.fillWidth: true
                    text: BrivelL10n.tr("privacy.region", BrivelL10n.language) + " " + row.modelData.number
                    size: 13
                    weight: row.modelData.selected ? Font.DemiBold : Font.Normal
                    color: row.modelData.selected ? Theme.light.accent : Theme.light.textPrimary
                    elide: Text.ElideRight
                }
                BrivelSymbol {
                    visible: row.modelData.selected
                    name: "checkmark"
                    color: Theme.accent
                    size: 13
                }
            }
            background: Rectangle {
                radius: 8
                color: Qt.alpha(Theme.accent, row.modelData.selected ? 0.16 : 0.06)
                border.width: row.activeFocus ? 2 : 0
                border.color: Theme.accent
            }
            onClicked: privacyModel.showRegion(modelData.id)
            BrivelCursorModifier {}
        }
    }

    BrivelText {
        objectName: "privacyFixedHint"
        Layout.fillWidth: true
        text: BrivelL10n.tr("privacy.fixedHint", BrivelL10n.language)
        size: 11
        color: Theme.light.textSecondary
        wrapMode: Text.Wrap
    }
}
