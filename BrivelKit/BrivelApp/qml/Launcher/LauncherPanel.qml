import QtQuick
import QtQuick.Layouts
import Brivel

// The recording launcher: top bar, preview stage and settings side by side (stacked below 860
// points), the menus over them, then the countdown and the preflight overlays. Esc closes one
// layer at a time; Return presses the record button.
FocusScope {
    id: launcher

    required property LauncherPanelModel model
    readonly property var arrangement: model.arrangement(width, height)
    readonly property bool compact: arrangement.compact

    signal closeRequested()
    signal showLibrary()

    focus: true
    Keys.onEscapePressed: launcher.model.handleExitCommand()
    Keys.onReturnPressed: if (settings.recordButton.enabled && !launcher.model.preflightShown) launcher.model.record()
    Keys.onEnterPressed: if (settings.recordButton.enabled && !launcher.model.preflightShown) launcher.model.record()

    Connections {
        target: launcher.model
        function onCloseRequested() { launcher.closeRequested() }
    }
    // A menu that closes (Esc, its close button, a choice, a click beside it) gives the keys back
    // to the launcher, so that Return records again whatever had the focus in or under the menu.
    readonly property bool menuOpen: model.openBottomMenu !== "" || model.showAdvancedMenu
    onMenuOpenChanged: if (!menuOpen) keyHome.forceActiveFocus()
    // Where the keys rest when no control holds them: they go on to the launcher's own keys.
    Item {
        id: keyHome
        objectName: "launcherKeys"
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.light.background
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: launcher.arrangement.horizontalInset
        anchors.rightMargin: launcher.arrangement.horizontalInset
        anchors.topMargin: launcher.arrangement.verticalInset
        anchors.bottomMargin: launcher.arrangement.verticalInset
        spacing: Theme.spacing.row

        LauncherTopBar {
            model: launcher.model
            onCloseRequested: launcher.closeRequested()
        }
        GridLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            flow: launcher.compact ? GridLayout.TopToBottom : GridLayout.LeftToRight
            rowSpacing: Theme.spacing.row
            columnSpacing: Theme.spacing.md

            LauncherPreviewStage {
                objectName: "previewStage"
                model: launcher.model
                Layout.fillWidth: launcher.compact
                Layout.fillHeight: !launcher.compact
                Layout.preferredWidth: launcher.compact ? -1 : launcher.arrangement.previewWidth
                Layout.preferredHeight: launcher.compact ? launcher.arrangement.compactStageHeight : -1
            }
            LauncherSettingsPanel {
                id: settings
                objectName: "settingsPanel"
                model: launcher.model
                Layout.fillWidth: launcher.compact
                Layout.fillHeight: true
                Layout.preferredWidth: launcher.compact ? -1 : launcher.arrangement.settingsWidth
            }
        }
    }

    LauncherMenus {
        model: launcher.model
        onShowLibrary: launcher.showLibrary()
    }
    CountdownOverlay {
        objectName: "countdownOverlay"
        visible: opacity > 0
        opacity: launcher.model.countdownRemaining > 0 ? 1 : 0
        Behavior on opacity { enabled: !InterfacePreferences.reduceMotion; NumberAnimation { duration: 150 } }
        model: launcher.model
    }
    PreflightOverlay {
        objectName: "preflightOverlay"
        visible: launcher.model.preflightShown
        model: launcher.model
    }
}
