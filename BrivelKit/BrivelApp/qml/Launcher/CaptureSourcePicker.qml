import QtQuick
import QtQuick.Layouts
import Brivel

// The screen menu's body: what kind of source to browse, then the displays, windows,
// applications, or an area preset and the display it lies on.
ColumnLayout {
    id: picker

    required property LauncherPanelModel model

    Layout.fillWidth: true
    spacing: 4

    InlineSegmentedRow {
        objectName: "pickerModes"
        items: [
            { value: "display", label: BrivelL10n.tr("launcher.captureDisplay", BrivelL10n.language) },
            { value: "window", label: BrivelL10n.tr("launcher.captureWindow", BrivelL10n.language) },
            { value: "application", label: BrivelL10n.tr("launcher.captureApplication", BrivelL10n.language) },
            { value: "area", label: BrivelL10n.tr("launcher.captureArea", BrivelL10n.language) }
        ]
        selection: picker.model.capturePickerMode
        onActivated: value => picker.model.capturePickerMode = value
    }
    BrivelText {
        visible: !picker.model.hasDisplays
        Layout.preferredHeight: 30
        leftPadding: 8
        rightPadding: 8
        text: BrivelL10n.tr("launcher.noDisplays", BrivelL10n.language)
        size: 12
        color: Theme.light.textMuted
    }
    BrivelText {
        visible: picker.model.hasDisplays && picker.model.capturePickerMode === "area"
        leftPadding: 8
        rightPadding: 8
        text: BrivelL10n.tr("launcher.areaPreset", BrivelL10n.language)
        size: 10
        weight: Font.DemiBold
        color: Theme.light.textMuted
    }
    InlineSegmentedRow {
        objectName: "areaPresets"
        visible: picker.model.hasDisplays && picker.model.capturePickerMode === "area"
        items: [
            { value: 0, label: BrivelL10n.tr("launcher.areaCenter80", BrivelL10n.language) },
            { value: 1, label: BrivelL10n.tr("launcher.areaLeftHalf", BrivelL10n.language) },
            { value: 2, label: BrivelL10n.tr("launcher.areaRightHalf", BrivelL10n.language) },
            { value: 3, label: BrivelL10n.tr("launcher.areaTopHalf", BrivelL10n.language) },
            { value: 4, label: BrivelL10n.tr("launcher.areaBottomHalf", BrivelL10n.language) }
        ]
        selection: picker.model.areaPreset
        onActivated: value => picker.model.chooseAreaPreset(value)
    }
    DeviceList {
        objectName: "sourceList"
        model: picker.model
        visible: picker.model.hasDisplays
        rows: picker.model.sourceRows
        onChosen: index => picker.model.chooseSource(index)
    }
    BrivelText {
        objectName: "noWindows"
        visible: picker.model.hasDisplays && picker.model.capturePickerMode === "window"
                 && picker.model.sourceRows.length === 0
        Layout.fillWidth: true
        leftPadding: 8
        rightPadding: 8
        wrapMode: Text.WordWrap
        text: BrivelL10n.tr("launcher.noWindows", BrivelL10n.language)
        size: 12
        color: Theme.light.textMuted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    BrivelText {
        visible: picker.model.hasDisplays && picker.model.capturePickerMode === "application"
        Layout.fillWidth: true
        leftPadding: 8
        rightPadding: 8
        wrapMode: Text.WordWrap
        text: BrivelL10n.tr("launcher.appSingleDisplayHint", BrivelL10n.language)
        size: 10
        color: Theme.light.textMuted
    }
}
