import QtQuick
import QtQuick.Layouts
import Brivel

// The main window's record page: the launcher in a rounded card. Until screen recording has been
// allowed once it shows the permissions onboarding (unless the user chose camera only); then one
// view per recorder phase: the launcher, "preparing", nothing while recording, or the error with
// its retry.
Rectangle {
    id: page

    required property LauncherPanelModel model
    required property OnboardingViewModel onboarding
    // Leaving the launcher (its close button, Esc, the recordings link).
    signal closeRequested()

    readonly property bool gateOpen: !model.showsOnboarding
    readonly property real padding: model.recordPagePadding(width)

    color: Theme.light.background

    Binding {
        target: page.model
        property: "onboardingCompletedOnce"
        value: page.onboarding.hasCompletedOnce
    }
    Component.onCompleted: {
        onboarding.refresh()
        if (gateOpen) model.appear()
    }
    Component.onDestruction: model.disappear()

    Timer {
        interval: 1500
        repeat: true
        running: !page.onboarding.hasCompletedOnce
        onTriggered: page.onboarding.refresh()
    }
    Connections {
        target: Qt.application
        function onStateChanged() { if (Qt.application.state === Qt.ApplicationActive) page.onboarding.refresh() }
    }

    Rectangle {
        id: card
        anchors.fill: parent
        anchors.margins: page.padding
        radius: Theme.radius.card
        color: Theme.light.background
        border.width: 1
        border.color: Theme.light.line
        clip: true

        Loader {
            id: content
            anchors.fill: parent
            anchors.margins: 1
            focus: true
            // The launcher is made a few milliseconds at a time between frames, so the page
            // answers at once and the GUI thread never stops for the whole of it; it shows once
            // whole.
            asynchronous: true
            visible: status === Loader.Ready
            sourceComponent: !page.gateOpen ? onboardingView
                           : page.model.phase === "idle" ? panel
                           : page.model.phase === "preparing" ? preparing
                           : page.model.phase === "error" ? failure : recording
        }
    }

    // The launcher's hooks and the self preview follow the phase content's life.
    onGateOpenChanged: if (gateOpen) model.appear(); else model.disappear()
    Component {
        id: panel
        LauncherPanel {
            objectName: "launcherPanel"
            model: page.model
            onCloseRequested: page.closeRequested()
            onShowLibrary: page.closeRequested()
        }
    }
    Component {
        id: onboardingView
        PermissionsOnboardingView {
            viewModel: page.onboarding
            onCloseRequested: page.closeRequested()
            onCameraOnlyRequested: page.model.chooseCameraOnlyInstead()
        }
    }
    Component {
        id: preparing
        Item {
            ColumnLayout {
                anchors.centerIn: parent
                spacing: Theme.spacing.md
                IndeterminateBar {
                    Layout.alignment: Qt.AlignHCenter
                    Accessible.name: BrivelL10n.tr("launcher.preparing", BrivelL10n.language)
                }
                BrivelText {
                    Layout.alignment: Qt.AlignHCenter
                    text: BrivelL10n.tr("launcher.preparing", BrivelL10n.language)
                    color: Theme.light.textSecondary
                }
            }
        }
    }
    Component {
        id: recording
        Item {}
    }
    Component {
        id: failure
        Item {
            ColumnLayout {
                x: Theme.spacing.md
                y: Theme.spacing.md
                width: parent.width - 2 * Theme.spacing.md
                spacing: Theme.spacing.sm
                BrivelText {
                    objectName: "startError"
                    Layout.fillWidth: true
                    text: page.model.errorMessage
                    size: 12
                    color: Theme.light.danger
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
                BrivelButton {
                    objectName: "openScreenSettings"
                    visible: page.model.errorIsPermission
                    text: BrivelL10n.tr("launcher.openSettings", BrivelL10n.language)
                    style: LauncherSecondaryButtonStyle {}
                    onClicked: page.model.openScreenSettings()
                }
                BrivelText {
                    objectName: "screenSettingsHelp"
                    Layout.fillWidth: true
                    visible: text !== ""
                    text: page.model.screenSettingsHelp
                    size: 12
                    color: Theme.light.textSecondary
                    wrapMode: Text.WordWrap
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                BrivelButton {
                    objectName: "retryStart"
                    text: BrivelL10n.tr("launcher.record", BrivelL10n.language)
                    style: LauncherPrimaryButtonStyle { frame: BrivelButtonStyle.Frame.FitLabel }
                    onClicked: page.model.retryStart()
                }
            }
        }
    }
}
