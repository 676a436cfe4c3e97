import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The settings page: general (recordings folder, countdown, language), privacy (focus reminder,
// applications hidden from recordings) and the usage statistics consent. Every change is stored
// at once.
ScreenPageContainer {
    id: page

    readonly property SettingsScreenModel model: settings
    // The installation's usage measurement, whose consent the page shows and changes.
    property UsageMeasurement measurement: null

    signal recordingsDirectoryChanged(string path)
    signal capturePrivacyPolicyChanged()

    title: BrivelL10n.tr("settings.title", BrivelL10n.language)

    SettingsScreenModel {
        id: settings
        onRecordingsDirectoryChanged: path => page.recordingsDirectoryChanged(path)
        onCapturePrivacyPolicyChanged: page.capturePrivacyPolicyChanged()
    }
    Component.onCompleted: settings.loadCaptureApplications()

    ScreenSectionCard {
        title: BrivelL10n.tr("settings.general", BrivelL10n.language)
        ColumnLayout {
            width: parent.width
            spacing: Theme.spacing.md

            BrivelSettingRow {
                objectName: "folderRow"
                title: BrivelL10n.tr("settings.recordingsFolder", BrivelL10n.language)
                value: settings.effectiveDirectoryPath
                RowLayout {
                    spacing: Theme.spacing.sm
                    BrivelButton {
                        objectName: "changeFolderButton"
                        text: BrivelL10n.tr("settings.change", BrivelL10n.language)
                        style: SecondaryButtonStyle { keepsLabelWidth: true }
                        Layout.fillWidth: false
                        onClicked: settings.browseForDirectory()
                    }
                    BrivelButton {
                        objectName: "resetFolderButton"
                        visible: settings.hasChosenDirectory
                        text: BrivelL10n.tr("settings.reset", BrivelL10n.language)
                        style: SecondaryButtonStyle { keepsLabelWidth: true }
                        Layout.fillWidth: false
                        onClicked: settings.resetDirectory()
                    }
                }
            }
            Separator {}
            BrivelSettingRow {
                title: BrivelL10n.tr("settings.countdown", BrivelL10n.language)
                BrivelSegmentedPicker {
                    objectName: "countdownPicker"
                    implicitWidth: 210
                    options: [
                        { value: 0, title: BrivelL10n.tr("settings.off", BrivelL10n.language) },
                        { value: 3, title: BrivelL10n.format("settings.seconds", [3], BrivelL10n.language) },
                        { value: 5, title: BrivelL10n.format("settings.seconds", [5], BrivelL10n.language) }
                    ]
                    selection: settings.countdownSeconds
                    onActivated: value => settings.countdownSeconds = value
                }
            }
            Separator {}
            BrivelSettingRow {
                title: BrivelL10n.tr("settings.language", BrivelL10n.language)
                BrivelSegmentedPicker {
                    objectName: "languagePicker"
                    implicitWidth: 270
                    options: [
                        { value: "system", title: BrivelL10n.tr("settings.languageSystem", BrivelL10n.language) },
                        { value: "english", title: "English" },
                        { value: "russian", title: "Русский" }
                    ]
                    selection: settings.appLanguage
                    onActivated: value => settings.appLanguage = value
                }
            }
        }
    }

    ScreenSectionCard {
        title: BrivelL10n.tr("settings.privacy", BrivelL10n.language)
        ColumnLayout {
            width: parent.width
            spacing: Theme.spacing.md

            RowLayout {
                Layout.fillWidth: true
                spacing: Theme.spacing.md
                ColumnLayout {
                    // The texts wrap at the width the row leaves them, not at their one-line width.
                    Layout.fillWidth: true
                    Layout.preferredWidth: 0
                    Layout.fillHeight: false
                    Layout.alignment: Qt.AlignVCenter
                    spacing: Theme.spacing.xs
                    BrivelText {
                        Layout.fillWidth: true
                        text: BrivelL10n.tr("settings.focusReminder", BrivelL10n.language)
                        size: 12
                        weight: Font.Medium
                        wrapMode: Text.Wrap
                    }
                    BrivelText {
                        Layout.fillWidth: true
                        text: BrivelL10n.tr("settings.focusReminderHint", BrivelL10n.language)
                        size: 11
                        color: Theme.light.textMuted
                        wrapMode: Text.Wrap
                    }
                }
                BrivelToggle {
                    objectName: "focusReminderToggle"
                    Layout.alignment: Qt.AlignVCenter
                    implicitWidth: 38
                    Accessible.name: BrivelL10n.tr("settings.focusReminder", BrivelL10n.language)
                    checked: settings.focusReminderEnabled
                    onToggled: settings.focusReminderEnabled = checked
                }
            }
            Separator {}
            ColumnLayout {
                Layout.fillWidth: true
                spacing: Theme.spacing.sm
                BrivelText {
                    Layout.fillWidth: true
                    text: BrivelL10n.tr("settings.excludedApps", BrivelL10n.language)
                    size: 12
                    weight: Font.Medium
                }
                BrivelText {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 0
                    text: BrivelL10n.tr("settings.excludedAppsHint", BrivelL10n.language)
                    size: 11
                    color: Theme.light.textMuted
                    wrapMode: Text.Wrap
                }
                BrivelText {
                    visible: settings.privacyApplications.length === 0
                    topPadding: 6
                    bottomPadding: 6
                    text: BrivelL10n.tr("settings.noCaptureApps", BrivelL10n.language)
                    size: 11
                    color: Theme.light.textMuted
                }
                Repeater {
                    model: settings.privacyApplications
                    delegate: BrivelAbstractButton {
                        id: appRow
                        required property var modelData
                        readonly property bool excluded: modelData.excluded
                        objectName: "excludedApp_" + modelData.bundleIdentifier
                        Layout.fillWidth: true
                        implicitHeight: Math.max(38, appContent.implicitHeight + 12)
                        hoverEnabled: true
                        focusPolicy: Qt.StrongFocus
                        accessibleRole: Accessible.CheckBox
                        Accessible.checkable: true
                        accessibleChecked: excluded
                        Accessible.name: BrivelL10n.format("settings.excludeAppAccessibility", [modelData.applicationName], BrivelL10n.language)
                        Accessible.description: BrivelL10n.tr(excluded ? "settings.on" : "settings.off", BrivelL10n.language)
                        onClicked: settings.toggleExcludedApplication(modelData.bundleIdentifier)
                        background: Rectangle {
                            radius: 10
                            color: Theme.light.background
                            border.width: appRow.visualFocus ? 2 : 1
                            border.color: appRow.excluded ? Theme.opacity(Theme.accent, 0.35) : Theme.light.line
                        }
                        contentItem: RowLayout {
                            id: appContent
                            spacing: 10
                            BrivelSymbol {
                                Layout.leftMargin: 10
                                name: appRow.excluded ? "checkmark.square.fill" : "square"
                                size: 16
                                weight: Font.Medium
                                color: appRow.excluded ? Theme.accent : Theme.light.textMuted
                            }
                            BrivelText {
                                text: appRow.modelData.applicationName
                                size: 12
                                weight: Font.Medium
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                            }
                            BrivelText {
                                Layout.rightMargin: 10
                                text: appRow.modelData.bundleIdentifier
                                monospaced: true
                                size: 10.5
                                color: Theme.light.textMuted
                                elide: Text.ElideMiddle
                                Layout.maximumWidth: 220
                            }
                        }
                        BrivelCursorModifier {}
                    }
                }
            }
        }
    }

    ScreenSectionCard {
        title: BrivelL10n.tr("measurement.title", BrivelL10n.language)
        UsageMeasurementView {
            width: parent.width
            measurement: page.measurement
        }
    }
}
