import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The column where a take is set up: status, quality, source, tracks and, for screen takes, the
// interface elements to hide, the self view and the camera background; the record button at its foot.
Rectangle {
    id: panel

    required property LauncherPanelModel model
    property alias recordButton: record

    radius: Theme.radius.card
    color: Theme.light.surface
    border.width: 1
    border.color: Theme.light.line
    clip: true

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 1
        spacing: 0

        Flickable {
            id: scroll
            objectName: "settingsScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: list.implicitHeight + 2 * Theme.spacing.md
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollBar.vertical: BrivelScrollBar {}
            BrivelFocusReveal { flickable: scroll }

            ColumnLayout {
                id: list
                width: scroll.width - 2 * Theme.spacing.md
                x: Theme.spacing.md
                y: Theme.spacing.md
                spacing: Theme.spacing.group

                ColumnLayout {  // status
                    spacing: Theme.spacing.xs
                    Layout.fillWidth: true
                    BrivelText {
                        objectName: "statusHeading"
                        Layout.fillWidth: true
                        text: panel.model.statusText
                        size: 17
                        weight: Font.DemiBold
                        wrapMode: Text.WordWrap  // a replacement names its part: the whole sentence shows
                    }
                    BrivelText {
                        Layout.fillWidth: true
                        objectName: "stopHint"
                        text: panel.model.stopHintText
                        size: 12
                        color: Theme.light.textSecondary
                        wrapMode: Text.WordWrap
                    }
                }
                ColumnLayout {  // quality
                    spacing: Theme.spacing.sm
                    Layout.fillWidth: true
                    BrivelGroupLabel { title: BrivelL10n.tr("launcher.quality", BrivelL10n.language) }
                    BrivelSegmentedPicker {
                        objectName: "qualityPicker"
                        Layout.fillWidth: true
                        options: panel.model.qualityOptions.map(o => ({ value: o.value, title: o.label }))
                        selection: panel.model.preset
                        onActivated: value => panel.model.preset = value
                        Accessible.name: BrivelL10n.tr("launcher.quality", BrivelL10n.language)
                    }
                }
                ColumnLayout {  // source and tracks
                    spacing: Theme.spacing.row
                    Layout.fillWidth: true
                    BrivelGroupLabel { title: BrivelL10n.tr("launcher.source", BrivelL10n.language) }
                    BrivelSegmentedPicker {
                        objectName: "modePicker"
                        Layout.fillWidth: true
                        options: [
                            { value: false, title: BrivelL10n.tr("launcher.modeScreen", BrivelL10n.language) },
                            { value: true, title: BrivelL10n.tr("launcher.modeCameraOnly", BrivelL10n.language) }
                        ]
                        selection: panel.model.cameraOnly
                        onActivated: value => panel.model.cameraOnly = value
                        Accessible.name: BrivelL10n.tr("launcher.source", BrivelL10n.language)
                    }
                    BrivelSegmentedPicker {
                        objectName: "canvasPicker"
                        visible: panel.model.cameraOnly
                        Layout.fillWidth: true
                        options: [ { value: "landscape", title: "16:9" }, { value: "portrait", title: "9:16" },
                                   { value: "square", title: "1:1" } ]
                        selection: panel.model.canvasFormat
                        onActivated: value => panel.model.canvasFormat = value
                    }
                    LauncherRow {
                        objectName: "screenRow"
                        visible: !panel.model.cameraOnly
                        symbol: "display"
                        title: BrivelL10n.tr("launcher.screen", BrivelL10n.language)
                        detail: panel.model.screenChipTitle
                        onOpened: panel.model.presentMenu("screen")
                    }
                    BrivelGroupLabel {
                        Layout.topMargin: Theme.spacing.xs
                        title: BrivelL10n.tr("launcher.tracks", BrivelL10n.language)
                    }
                    LauncherRow {
                        objectName: "microphoneRow"
                        symbol: panel.model.micEnabled ? "mic.fill" : "mic.slash"
                        title: BrivelL10n.tr("launcher.microphone", BrivelL10n.language)
                        detail: panel.model.microphoneChipTitle
                        hasSwitch: true
                        switchOn: panel.model.micEnabled
                        onOpened: panel.model.presentMenu("microphone")
                        onSwitched: on => panel.model.micEnabled = on
                    }
                    LauncherRow {
                        objectName: "cameraRow"
                        symbol: panel.model.cameraSwitchOn ? "video.fill" : "video.slash"
                        title: BrivelL10n.tr("launcher.camera", BrivelL10n.language)
                        detail: panel.model.cameraChipTitle
                        hasSwitch: true
                        switchOn: panel.model.cameraSwitchOn
                        onOpened: panel.model.presentMenu("camera")
                        onSwitched: on => panel.model.cameraSwitchOn = on
                    }
                }
                RecordingPrivacyControl {
                    objectName: "privacyControl"
                    visible: !panel.model.cameraOnly
                    Layout.fillWidth: true
                    recorder: panel.model.recorder
                }
                SelfViewControls {
                    objectName: "selfViewControls"
                    visible: !panel.model.cameraOnly
                    Layout.alignment: Qt.AlignHCenter
                    availableWidth: list.width
                    model: panel.model
                }
                ColumnLayout {  // camera background
                    visible: !panel.model.cameraOnly
                    spacing: Theme.spacing.sm
                    Layout.fillWidth: true
                    BrivelGroupLabel { title: BrivelL10n.tr("launcher.background", BrivelL10n.language) }
                    BrivelSegmentedPicker {
                        objectName: "backgroundPicker"
                        Layout.fillWidth: true
                        options: [
                            { value: 0, title: BrivelL10n.tr("effects.none", BrivelL10n.language) },
                            { value: 1, title: BrivelL10n.tr("effects.blur", BrivelL10n.language) },
                            { value: 2, title: BrivelL10n.tr("effects.color", BrivelL10n.language) }
                        ]
                        selection: panel.model.backgroundChoice
                        onActivated: value => panel.model.backgroundChoice = value
                        Accessible.name: BrivelL10n.tr("launcher.background", BrivelL10n.language)
                    }
                }
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            color: Theme.light.line
        }
        BrivelButton {
            id: record
            objectName: "recordButton"
            // From the press on: the checks and the probe recording, then the take's start.
            readonly property bool preparing: panel.model.preparing
            Layout.alignment: Qt.AlignHCenter
            Layout.margins: Theme.spacing.md
            Layout.bottomMargin: preparing ? Theme.spacing.sm : Theme.spacing.md
            Layout.preferredHeight: 42
            symbol: "record.circle"
            text: BrivelL10n.tr(preparing ? "launcher.preparing" : "launcher.record", BrivelL10n.language)
            enabled: !preparing
            style: RecordButtonStyle {}
            Accessible.name: text
            onClicked: panel.model.record()
        }
        IndeterminateBar {
            objectName: "recordPreparingProgress"
            visible: record.preparing
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: Theme.spacing.md
            Accessible.name: BrivelL10n.tr("launcher.preparing", BrivelL10n.language)
        }
    }
}
