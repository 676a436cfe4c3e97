import QtQuick
import QtQuick.Layouts
import Brivel

// Every control, button style, component and container of the interface kit, in their states.
Window {
    id: gallery

    property bool showCursor: true
    property bool autoZoom: false
    property string shape: "circle"
    property string quality: "1080p"
    property real gain: 1.0
    property real blur: 0.65

    width: 1440
    height: 940
    visible: false
    color: Theme.light.background
    title: "Brivel interface kit"

    RowLayout {
        anchors.fill: parent
        anchors.margins: Theme.spacing.lg
        spacing: Theme.spacing.group

        // Buttons
        ColumnLayout {
            Layout.preferredWidth: 400
            Layout.maximumWidth: 400
            Layout.fillHeight: true
            Layout.alignment: Qt.AlignTop
            spacing: Theme.spacing.md

            BrivelText { text: "Interface kit"; size: 24; weight: Font.DemiBold }

            ScreenSectionCard {
                title: "Main actions"
                ColumnLayout {
                    width: parent.width
                    spacing: Theme.spacing.sm
                    BrivelButton { text: "Export video"; symbol: "square.and.arrow.up"; style: PrimaryButtonStyle {} }
                    BrivelButton { text: "Move to Trash"; style: PrimaryButtonStyle { tint: Theme.light.danger } }
                    BrivelButton { text: "Choose folder…"; style: SecondaryButtonStyle {} }
                    BrivelButton { text: "Remove 12 filler words"; style: TonalButtonStyle {} }
                    BrivelButton { text: "Copy transcript"; style: ScriptPanelActionButtonStyle {} }
                    BrivelButton { text: "Disabled primary"; enabled: false; style: PrimaryButtonStyle {} }
                }
            }
            ScreenSectionCard {
                title: "Launcher and compact"
                ColumnLayout {
                    width: parent.width
                    spacing: Theme.spacing.sm
                    BrivelButton { text: "Start recording"; symbol: "record.circle"; style: LauncherPrimaryButtonStyle {} }
                    RowLayout {
                        spacing: Theme.spacing.sm
                        BrivelButton { text: "Test microphone"; style: LauncherSecondaryButtonStyle {} }
                        BrivelButton { text: "Keep"; style: CompactButtonStyle {} }
                        BrivelButton { text: "Discard"; enabled: false; style: CompactButtonStyle {} }
                    }
                    RowLayout {
                        spacing: Theme.spacing.sm
                        BrivelButton { text: "Record"; symbol: "record.circle"; style: RecordButtonStyle {} }
                        BrivelButton { symbol: "trash"; Accessible.name: "Delete"; style: DestructiveIconButtonStyle {} }
                        BrivelButton { symbol: "play.fill"; Accessible.name: "Play"; style: CircularAccentButtonStyle { diameter: 34 } }
                        BrivelButton { symbol: "scissors"; Accessible.name: "Split"; style: CircularSecondaryButtonStyle { diameter: 34 } }
                        BrivelButton { symbol: "plus"; Accessible.name: "Add"; style: CircularSecondaryButtonStyle { diameter: 28 } }
                        BrivelButton { symbol: "minus"; enabled: false; Accessible.name: "Remove"; style: CircularSecondaryButtonStyle { diameter: 28 } }
                    }
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: "transparent"
                clip: true

                ScreenPageContainer {
                    anchors.fill: parent
                    title: "Settings"
                    ScreenSectionCard {
                        title: "General"
                        ColumnLayout {
                            width: parent.width
                            spacing: 0
                            BrivelSettingRow {
                                title: "Interface language"
                                value: "English"
                                BrivelButton { text: "Change…"; style: CompactButtonStyle {} }
                            }
                        }
                    }
                    ScreenSectionCard {
                        title: "Recording"
                        BrivelToggle { width: parent.width; text: "Show a countdown"; checked: true }
                    }
                }
                Rectangle {
                    anchors.fill: parent
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.light.line
                }
            }
        }

        // Controls
        ColumnLayout {
            Layout.preferredWidth: 420
            Layout.maximumWidth: 420
            Layout.fillHeight: true
            Layout.alignment: Qt.AlignTop
            spacing: Theme.spacing.md

            Item { implicitHeight: 29 }

            ScreenSectionCard {
                title: "Controls"
                ColumnLayout {
                    width: parent.width
                    spacing: Theme.spacing.row
                    SectionHeader { title: "Cursor"; icon: "cursorarrow" }
                    BrivelToggle { Layout.fillWidth: true; text: "Show cursor"; checked: gallery.showCursor; onToggled: gallery.showCursor = checked }
                    BrivelToggle { Layout.fillWidth: true; text: "Zoom on clicks"; checked: gallery.autoZoom; onToggled: gallery.autoZoom = checked }
                    BrivelToggle { Layout.fillWidth: true; text: "Click highlights (disabled)"; enabled: false; checked: true }
                    Separator {}
                    SectionHeader { title: "Camera"; icon: "person.crop.circle" }
                    BrivelSegmentedPicker {
                        Layout.fillWidth: true
                        options: [{ value: "circle", title: "Circle" }, { value: "rounded", title: "Rounded" }, { value: "square", title: "Square" }]
                        selection: gallery.shape
                        onActivated: value => gallery.shape = value
                    }
                    BrivelSegmentedPicker {
                        Layout.fillWidth: true
                        columns: 2
                        options: [{ value: "720p", title: "720p" }, { value: "1080p", title: "1080p" },
                                  { value: "1440p", title: "1440p" }, { value: "4k", title: "4K" },
                                  { value: "source", title: "Source" }]
                        selection: gallery.quality
                        onActivated: value => gallery.quality = value
                    }
                    BrivelLabeledSlider {
                        Layout.fillWidth: true
                        title: "Microphone level"
                        valueText: Math.round(gallery.gain * 100) + " %"
                        from: 0; to: 2; step: 0.05
                        value: gallery.gain
                        onMoved: value => gallery.gain = value
                    }
                    BrivelLabeledSlider {
                        Layout.fillWidth: true
                        title: "Background blur"
                        valueText: gallery.blur.toFixed(2)
                        from: 0.3; to: 1; step: 0.05
                        value: gallery.blur
                        onMoved: value => gallery.blur = value
                    }
                    BrivelSlider { Layout.fillWidth: true; value: 0.3 }
                }
            }
            ScreenSectionCard {
                title: "Progress"
                ColumnLayout {
                    width: parent.width
                    spacing: Theme.spacing.md
                    BrivelProgressBar { Layout.fillWidth: true; title: "Rendering frames"; progress: 0.125 }
                    BrivelProgressBar { Layout.fillWidth: true; title: "Uploading to Google Drive"; progress: 0.68 }
                }
            }
        }

        // Components
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.alignment: Qt.AlignTop
            spacing: Theme.spacing.md

            Item { implicitHeight: 29 }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: panelColumn.implicitHeight
                radius: Theme.radius.card
                color: Theme.light.surface
                border.width: 1
                border.color: Theme.light.line

                ColumnLayout {
                    id: panelColumn
                    anchors.left: parent.left
                    anchors.right: parent.right
                    spacing: 0
                    BrivelPanelHeader { title: "Zoom regions"; count: "3"; closeAction: () => {} }
                    Separator {}
                    ColumnLayout {
                        Layout.fillWidth: true
                        Layout.margins: Theme.spacing.md
                        spacing: Theme.spacing.xs
                        BrivelGroupLabel { title: "Recording folder" }
                        BrivelSettingRow {
                            title: "Save recordings in"
                            value: "/home/anna/Videos/Brivel/Presentations/2026/Quarterly review"
                            BrivelButton { text: "Change…"; style: CompactButtonStyle {} }
                        }
                        Separator {}
                        BrivelSettingRow {
                            title: "Countdown before recording"
                            BrivelSegmentedPicker {
                                options: [{ value: 0, title: "Off" }, { value: 3, title: "3 s" }, { value: 5, title: "5 s" }]
                                selection: 3
                            }
                        }
                        Separator {}
                        BrivelSettingRow {
                            title: "Remind me to close notifications"
                            BrivelToggle { implicitWidth: 38; checked: true }
                        }
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                radius: Theme.radius.card
                color: Theme.light.canvas
                clip: true

                BrivelEmptyState {
                    anchors.centerIn: parent
                    icon: "film"
                    title: "No recordings yet"
                    message: "Your recordings appear here after you stop a take. Start one from the launcher, or choose another recordings folder in the settings."
                    actionTitle: "New recording"
                }
            }
        }
    }
}
