import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Brivel

// The main window: the sidebar at the left (not over the editor), and the screen that the window
// model names. A change of the interface language rebuilds the whole content in the new language;
// the models keep their state and the window its screen.
T.ApplicationWindow {
    id: window

    required property MainWindowModel windowModel
    // The application's one Google Drive account, shown on the accounts page.
    readonly property GoogleDriveController driveController: windowModel.driveController
    // The recording launcher shown on the record page; without it the page keeps its placeholder.
    readonly property LauncherPanelModel launcher: windowModel.launcher
    readonly property OnboardingViewModel onboardingModel: onboarding
    // The installation's usage measurement: the consent banner and the settings page.
    readonly property UsageMeasurement usageMeasurement: windowModel.usageMeasurement

    readonly property bool reduceMotion: InterfacePreferences.reduceMotion
    // The first screen is made at once, to show when the window maps.
    property bool madeFirstScreen: false

    width: 1320
    height: 720
    minimumWidth: 900
    minimumHeight: 600
    visible: false
    title: "Brivel"
    color: Theme.light.background
    font.family: Theme.fontFamily

    menuBar: MainMenuBar {
        id: menus
        model: window.windowModel
        window: window
    }

    // Once the window shows its first content, the other pages are read in the background.
    Connections {
        target: window.windowModel
        function onFirstContentShown() { window.preparePages() }
    }

    Connections {
        target: AppNotifications
        function onLanguageDidChange() {
            content.active = false
            content.active = true
        }
    }

    Loader {
        id: content
        anchors.fill: parent
        sourceComponent: RowLayout {
            spacing: 0

            MainSidebar {
                objectName: "sidebar"
                Layout.fillHeight: true
                Layout.preferredWidth: implicitWidth
                visible: !window.windowModel.isEditorScreen
                model: window.windowModel
                compact: window.width < 1080
            }
            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 0

                RecordingWarningBanner {
                    objectName: "recordingWarningBanner"
                    Layout.fillWidth: true
                    recorder: window.launcher ? window.launcher.recorder : null
                }
                UsageMeasurementBanner {
                    objectName: "consentBanner"
                    measurement: window.usageMeasurement
                    Layout.fillWidth: true
                    visible: undecided && window.windowModel.screenIdentity === "library"
                }
                Loader {
                    id: screenArea
                    objectName: "screenArea"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    readonly property string identity: window.windowModel.screenIdentity
                    onLoaded: window.madeFirstScreen = true
                    sourceComponent: {
                        if (identity === "library") return libraryScreen
                        if (identity === "about") return aboutScreen
                        if (identity === "settings") return settingsScreen
                        if (identity === "accounts") return accountsScreen
                        if (window.windowModel.isEditorScreen) return editorScreen
                        if (identity === "record" && window.launcher) return recordScreen
                        if (identity === "record" && onboarding.shouldShowOnboarding) return onboardingScreen
                        return placeholderScreen
                    }
                    opacity: 1
                    // The first screen shows at once; a change of screen fades the new one in,
                    // but for the editor, which shows at once too: what the user waits for there
                    // is the take's first picture, and each frame of a fade, drawn by a software
                    // renderer, took the processors that picture was being made on.
                    property bool started: false
                    Component.onCompleted: started = true
                    onIdentityChanged: {
                        if (!started) return
                        if (!window.reduceMotion && !window.windowModel.isEditorScreen) {
                            fadeIn.restart()
                        } else {
                            fadeIn.stop()
                            opacity = 1
                        }
                    }
                    NumberAnimation {
                        id: fadeIn
                        target: screenArea
                        property: "opacity"
                        from: 0
                        to: 1
                        duration: 220
                        easing.type: Easing.InOutQuad
                    }
                }
                BackgroundExports {
                    objectName: "backgroundExports"
                    Layout.fillWidth: true
                    exports: window.windowModel.backgroundExports
                }
            }
        }
    }

    Component {
        id: libraryScreen
        // Made at once as the first screen; after another (the editor above all) a few
        // milliseconds at a time between frames, so that the GUI thread keeps answering while
        // it is built (made in one go on leaving the editor, it held the GUI thread for some
        // 25 ms of the click on a busy machine). It shows, fading in, once whole.
        Loader {
            asynchronous: window.madeFirstScreen
            sourceComponent: LibraryScreen {
                id: library
                objectName: "libraryScreen"
                directory: window.windowModel.recordingsDirectory
                refreshToken: window.windowModel.libraryRefreshToken
                packageInProgress: window.windowModel.packageInProgress
                onOpenRecording: project => window.windowModel.showEditor(project)
                onRecordNew: window.windowModel.showRecord()
                Connections {
                    target: menus
                    function onFindRequested() { library.focusSearch() }
                }
                Binding {
                    target: window.windowModel
                    property: "libraryListing"
                    value: library.model.isLoading
                }
            }
        }
    }
    // The screens other than the library are made from their files when first shown; once the
    // window shows its first content their files are read in the background (preparePages), so
    // that opening one later does not wait for them.
    readonly property var pageFiles: ({
        editor: Qt.resolvedUrl("../Editor/EditorPage.qml"),
        about: Qt.resolvedUrl("AboutScreen.qml"),
        accounts: Qt.resolvedUrl("../Upload/AccountsScreen.qml"),
        settings: Qt.resolvedUrl("SettingsScreen.qml"),
        record: Qt.resolvedUrl("../Launcher/RecordScreen.qml"),
        onboarding: Qt.resolvedUrl("PermissionsOnboardingView.qml")
    })
    property var preparedPages: []
    function preparePages() {
        if (preparedPages.length > 0) return
        const prepared = []
        for (const name in pageFiles) prepared.push(Qt.createComponent(pageFiles[name], Component.Asynchronous))
        preparedPages = prepared
    }

    Component {
        id: editorScreen
        ScreenLoader {
            objectName: "editorScreen"
            file: window.pageFiles.editor
            initialProperties: ({
                windowModel: window.windowModel,
                project: window.windowModel.editorProject,
                driveController: window.driveController
            })
            onLoaded: item.project = Qt.binding(() => window.windowModel.editorProject)
        }
    }
    Component {
        id: aboutScreen
        ScreenLoader {
            objectName: "aboutScreen"
            file: window.pageFiles.about
        }
    }
    Component {
        id: accountsScreen
        ScreenLoader {
            objectName: "accountsScreen"
            file: window.pageFiles.accounts
            initialProperties: ({ driveController: window.driveController })
        }
    }
    Component {
        id: settingsScreen
        ScreenLoader {
            id: settings
            objectName: "settingsScreen"
            file: window.pageFiles.settings
            initialProperties: ({ measurement: window.usageMeasurement })
            Connections {
                target: settings.item
                function onRecordingsDirectoryChanged(path) { window.windowModel.changeRecordingsDirectory(path) }
                function onCapturePrivacyPolicyChanged() { window.windowModel.changeCapturePrivacyPolicy() }
            }
        }
    }
    Component {
        id: recordScreen
        ScreenLoader {
            id: record
            objectName: "recordScreen"
            file: window.pageFiles.record
            initialProperties: ({ model: window.launcher, onboarding: window.onboardingModel })
            Connections {
                target: record.item
                function onCloseRequested() {
                    const project = window.launcher.closeRecorder()
                    if (project.toString() !== "") window.windowModel.showEditor(project)
                    else window.windowModel.showLibrary()
                }
            }
        }
    }
    // Without a launcher, the record page shows the permissions onboarding while it is not
    // complete.
    OnboardingViewModel {
        id: onboarding
    }
    Component {
        id: onboardingScreen
        ScreenLoader {
            id: onboardingPage
            objectName: "onboardingScreen"
            file: window.pageFiles.onboarding
            initialProperties: ({ viewModel: onboarding })
            Connections {
                target: onboardingPage.item
                function onCloseRequested() { window.windowModel.showLibrary() }
                function onCameraOnlyRequested() { window.windowModel.showLibrary() }
            }
            Timer {
                interval: 1500
                running: true
                repeat: true
                triggeredOnStart: true
                onTriggered: onboarding.refresh()
            }
        }
    }
    Component {
        id: placeholderScreen
        PlaceholderScreen {
            readonly property string identity: window.windowModel.screenIdentity
            title: identity === "record" ? BrivelL10n.tr("record.title", BrivelL10n.language)
                 : BrivelL10n.tr("editor.title", BrivelL10n.language)
            showsBack: window.windowModel.isEditorScreen
            onBack: window.windowModel.showLibrary()
        }
    }
}
