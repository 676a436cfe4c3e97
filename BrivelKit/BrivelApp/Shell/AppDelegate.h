#pragma once
// The application's start-up: builds every long-lived object once, shows the main window, recovers
// unfinished takes in the background, installs the tray icon and acts on the launch arguments.
// Everything lives until the process ends; closing the main window only hides it, and the
// application stays in the tray. GUI thread only, apart from the recovery and listing workers.

#include "LaunchArguments.h"
#include "MainWindowModel.h"

#include <QObject>
#include <QRect>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

class QQmlApplicationEngine;
class QQuickWindow;

namespace brivel {

class ApplicationQuit;
class GuiStallTrace;
class CameraPreviewWindowController;
class EditorPageServices;
class GoogleDriveController;
class LauncherAssembly;
class RecorderPreparingLive;
class StatusItemController;
class UsageMeasurement;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // The whole start-up; false with the QML errors in `error` when the window cannot be built.
    bool launch(const QStringList& arguments, QString& error);
    // A later launch of the application: bring the window forward, then act on its arguments.
    void reopen(const QStringList& arguments);

    // Activates the application and raises the main window with its screen unchanged.
    void bringMainWindowForward();
    // Ends the application, a take being recorded stopped and kept first (the tray's and the
    // menu's Quit).
    void quit();
    // Raises the floating panel of the take being recorded (the bubble, else the pill's panel).
    void bringRecordingForward();

    MainWindowModel& windowModel() { return model; }
    QQuickWindow* mainWindow() const { return window; }
    // None until the window has shown its first content or another screen was asked for.
    GoogleDriveController* driveController() const { return drive.get(); }
    // The recorder and the launcher; none until the window has shown its first content or another
    // screen was asked for.
    LauncherAssembly* recordingSide() const { return recording.get(); }
    // The folder where recordings are written and listed.
    static QString effectiveRecordingsDirectory();
    // Where the main window opens, as its frame's top-left corner and the window's size: the
    // remembered place while its title bar lies on one of the screens (their available areas),
    // else the default size centred on the primary one.
    static QRect openingPlace(const std::optional<QRect>& remembered, const QList<QRect>& screens,
                              const QRect& primary);

signals:
    // The start-up recovery of unfinished takes has ended (findings are in the log).
    void recoveryDidFinish();
    // The window has shown its first content (the library once listed, any other screen at
    // once); emitted once, on the GUI thread.
    void firstContentShown();
    // What the first frame does not show (the recording side, the Google Drive account, the tray
    // icon) has been made after the first content, each part in a turn of the event loop of its
    // own; emitted once, on the GUI thread.
    void startUpFinished();

private:
    void startRecovery(const QString& folder);
    void handleArguments(const LaunchArguments& arguments);
    void restoreGeometry();
    void saveGeometry();
    void markFirstContentFrame();
    void showStatusItem();
    // The start-up's steps after the first content, one per turn of the event loop.
    void finishStartUp();
    // What the first frame does not show, once: the Google Drive account and the recording side.
    void completeStartUp();
    // The recorder, the launcher and their floating windows.
    void makeRecordingSide();

    MainWindowModel model;
    std::unique_ptr<UsageMeasurement> usage;  // the installation's milestones, with the user's consent
    std::unique_ptr<GoogleDriveController> drive;  // the accounts page and the export sheet share it
    std::unique_ptr<LauncherAssembly> recording;  // the recorder and the launcher on the record page
    std::unique_ptr<RecorderPreparingLive> preparing;  // the recorder as the editor's new clips prepare it
    std::unique_ptr<EditorPageServices> editorPages;  // what every editor page is given
    std::unique_ptr<QQmlApplicationEngine> engine;
    // During a take: the floating bubble with its recording pill (its windows live in the engine,
    // so it goes before the engine does).
    std::unique_ptr<CameraPreviewWindowController> bubble;
    QQuickWindow* window = nullptr;
    std::unique_ptr<StatusItemController> statusItem;
    std::unique_ptr<ApplicationQuit> quitting;
    QTimer geometrySave;
    std::unique_ptr<GuiStallTrace> stallTrace;  // off unless the environment asks for it
};

}  // namespace brivel
