import QtQuick
import QtQuick.Layouts
import Brivel

// The launcher's menus over its content: the open bottom menu (screen source, camera or
// microphone) and, above it, the advanced menu (quality, recordings, quit).
Item {
    id: menus

    required property LauncherPanelModel model
    signal showLibrary()

    anchors.fill: parent

    FlatMenuOverlay {
        objectName: "bottomMenu"
        visible: menus.model.openBottomMenu !== ""
        onDismissed: menus.model.closeBottomMenu()

        OverlayHeader {
            title: {
                const section = menus.model.openBottomMenu
                const key = section === "screen" ? "launcher.screen"
                          : section === "camera" ? "launcher.camera" : "launcher.microphone"
                return BrivelL10n.tr(key, BrivelL10n.language)
            }
            onDismissed: menus.model.closeBottomMenu()
        }
        // Microphone.
        AccordionSwitchRow {
            objectName: "micSwitch"
            visible: menus.model.openBottomMenu === "microphone"
            title: BrivelL10n.tr("launcher.microphone", BrivelL10n.language)
            checked: menus.model.micEnabled
            onToggled: menus.model.micEnabled = checked
        }
        // Camera.
        AccordionSwitchRow {
            objectName: "cameraSwitch"
            visible: menus.model.openBottomMenu === "camera"
            title: BrivelL10n.tr("launcher.camera", BrivelL10n.language)
            checked: menus.model.cameraSwitchOn
            onToggled: {
                menus.model.cameraSwitchOn = checked
                checked = Qt.binding(() => menus.model.cameraSwitchOn)  // a camera-only take keeps it on
            }
        }
        AccordionSwitchRow {
            objectName: "previewSwitch"
            visible: menus.model.openBottomMenu === "camera"
            title: BrivelL10n.tr("launcher.preview", BrivelL10n.language)
            checked: menus.model.cameraPreviewEnabled
            onToggled: menus.model.cameraPreviewEnabled = checked
        }
        DeviceList {
            model: menus.model
            visible: menus.model.openBottomMenu === "microphone" && rows.length > 0
            rows: menus.model.microphones
            onChosen: id => menus.model.selectMicrophone(id)
        }
        DeviceList {
            model: menus.model
            visible: menus.model.openBottomMenu === "camera" && rows.length > 0
            rows: menus.model.cameras
            onChosen: id => menus.model.selectCamera(id)
        }
        // Screen source.
        CaptureSourcePicker {
            visible: menus.model.openBottomMenu === "screen"
            model: menus.model
        }
    }

    FlatMenuOverlay {
        objectName: "advancedMenu"
        visible: menus.model.showAdvancedMenu
        onDismissed: menus.model.closeAdvancedMenu()

        OverlayHeader {
            title: BrivelL10n.tr("launcher.quality", BrivelL10n.language)
            onDismissed: menus.model.closeAdvancedMenu()
        }
        InlineSegmentedRow {
            objectName: "advancedQuality"
            items: menus.model.advancedQualityOptions
            selection: menus.model.preset
            onActivated: value => menus.model.preset = value
        }
        AccordionDivider {}
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 24
            RecordingsMenuButton {
                objectName: "recordingsMenu"
                viewModel: menus.model.recorder
                onShowLibrary: menus.showLibrary()
            }
            Item { Layout.fillWidth: true }
            FooterLinkButton {
                objectName: "quitLink"
                title: BrivelL10n.tr("launcher.quit", BrivelL10n.language)
                help: "Brivel 0.1.0"
                onClicked: menus.model.quit()
            }
        }
    }
}
