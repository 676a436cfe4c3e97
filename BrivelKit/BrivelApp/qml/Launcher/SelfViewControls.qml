import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The camera self view's shape and size, as two rows of chips.
Rectangle {
    id: panel

    required property LauncherPanelModel model
    // The room the column gives the panel; the chips never grow past it.
    property real availableWidth: 320
    // One chip of three: the widest row the launcher lays the chips out for, less padding and
    // gaps, narrowed when the column is narrower than that row.
    readonly property real chipWidth: (Math.min(320, availableWidth) - 2 * 10 - 2 * 4) / 3

    implicitWidth: column.implicitWidth + 20
    implicitHeight: column.implicitHeight + 20
    radius: Theme.radius.card
    color: Theme.light.surface
    border.width: 1
    border.color: Theme.light.line

    ColumnLayout {
        id: column
        anchors.centerIn: parent
        spacing: 8
        ChipRow {
            objectName: "shapeChips"
            title: BrivelL10n.tr("launcher.shape", BrivelL10n.language)
            items: [
                { value: "circle", label: BrivelL10n.tr("launcher.circle", BrivelL10n.language) },
                { value: "square", label: BrivelL10n.tr("launcher.square", BrivelL10n.language) },
                { value: "rectangle", label: BrivelL10n.tr("launcher.rectangle", BrivelL10n.language) }
            ]
            selection: panel.model.launcherShape
            onActivated: value => panel.model.launcherShape = value
        }
        ChipRow {
            objectName: "sizeChips"
            title: BrivelL10n.tr("effects.size", BrivelL10n.language)
            items: [ { value: "small", label: "S" }, { value: "medium", label: "M" }, { value: "large", label: "L" } ]
            selection: panel.model.launcherSize
            onActivated: value => panel.model.launcherSize = value
        }
    }

    component ChipRow: ColumnLayout {
        id: chipRow
        property string title
        property var items: []
        property var selection
        signal activated(var value)
        spacing: 4
        BrivelText {
            text: chipRow.title
            size: 10
            weight: Font.DemiBold
            color: Theme.light.textMuted
        }
        Row {
            spacing: 4
            Repeater {
                model: chipRow.items
                BrivelAbstractButton {
                    id: chip
                    required property var modelData
                    readonly property bool chosen: modelData.value === chipRow.selection
                    width: panel.chipWidth
                    height: 26
                    // Room between the label and the border; a long label shrinks to fit inside it.
                    horizontalPadding: 4
                    focusPolicy: Qt.StrongFocus
                    accessibleRole: Accessible.RadioButton
                    Accessible.name: chipRow.title + ": " + modelData.label
                    accessibleChecked: chosen
                    background: Rectangle {
                        radius: Theme.radius.swatch
                        color: chip.chosen ? Theme.light.surface : Theme.light.sunken
                        border.width: chip.activeFocus ? 2 : 1
                        border.color: chip.chosen || chip.activeFocus ? Theme.light.textPrimary : Theme.light.line
                    }
                    contentItem: BrivelText {
                        text: chip.modelData.label
                        size: 11
                        weight: Font.Medium
                        horizontalAlignment: Text.AlignHCenter
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 9
                        elide: Text.ElideRight
                    }
                    onClicked: chipRow.activated(modelData.value)
                }
            }
        }
    }
}
