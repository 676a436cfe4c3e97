#pragma once
// Which screen the main window shows, the one way to change it (go), and the requests through
// which the open editor reaches the record page (signals the start-up connects once). One
// instance for the life of the process; GUI thread only.
//
// QML reads `screenIdentity` ("library", "settings", "editor:/path/x.brivelproj", ...) and asks for
// screens with the invokable methods; C++ callers use go().

#include "EditorLeaving.h"
#include "MainScreen.h"
#include "RecorderPreparing.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>

#include <functional>
#include <memory>
#include <optional>

namespace brivel {

class ExportViewModel;

class MainWindowModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made once by the application")
    Q_PROPERTY(QString screenIdentity READ screenIdentity NOTIFY screenChanged)
    Q_PROPERTY(bool isEditorScreen READ isEditorScreen NOTIFY screenChanged)
    Q_PROPERTY(QUrl editorProject READ editorProject NOTIFY screenChanged)
    Q_PROPERTY(qint64 libraryRefreshToken READ libraryRefreshToken NOTIFY libraryRefreshTokenChanged)
    Q_PROPERTY(QString recordingsDirectory READ recordingsDirectory NOTIFY recordingsDirectoryChanged)
    // The package of the take being started or recorded (a local path; empty: none): the library
    // does not list it as a recording until it is finished.
    Q_PROPERTY(QString packageInProgress READ packageInProgress NOTIFY packageInProgressChanged)
    Q_PROPERTY(QObject* editorViewModel READ editorViewModel WRITE setEditorViewModel NOTIFY editorViewModelChanged)
    Q_PROPERTY(QObject* editorExportViewModel READ editorExportViewModel WRITE setEditorExportViewModel NOTIFY
                   editorViewModelChanged)
    // Exports whose editor was left: each runs on to its file, shown with its progress and then
    // its end until the user closes it (ExportViewModel objects).
    Q_PROPERTY(QList<QObject*> backgroundExports READ backgroundExports NOTIFY backgroundExportsChanged)
    // The recording launcher of the record page (a LauncherPanelModel) and the application's one
    // Google Drive account (a GoogleDriveController); none until the start-up has made them, after
    // the first content or when a screen other than the library is asked for.
    Q_PROPERTY(QObject* launcher READ launcher NOTIFY launcherChanged)
    Q_PROPERTY(QObject* driveController READ driveController NOTIFY driveControllerChanged)
    // What every editor page is given (an EditorPageServices), set by the start-up before the
    // window loads.
    Q_PROPERTY(QObject* editorPages READ editorPages NOTIFY editorPagesChanged)
    // The installation's usage measurement (a UsageMeasurement), set by the start-up before the
    // window loads: the consent banner and the settings page ask and show the user's answer.
    Q_PROPERTY(QObject* usageMeasurement READ usageMeasurement NOTIFY usageMeasurementChanged)
    // Whether the library on screen is listing its folder (the library page keeps it bound): the
    // window's first content is the library once listed.
    Q_PROPERTY(bool libraryListing READ libraryListing WRITE setLibraryListing NOTIFY libraryListingChanged)
public:
    explicit MainWindowModel(QObject* parent = nullptr);

    const MainScreen& screen() const { return current; }
    QString screenIdentity() const { return current.identity(); }
    bool isEditorScreen() const { return current.isEditor(); }
    QUrl editorProject() const { return current.project(); }

    // Publishes `next` unless it is the current screen. Leaving an editor leaves the open editor,
    // leaving the record page emits recordPageLeft, before `next` is published. An editor that
    // answers false (its edit could not be saved) keeps the window: `next` is held
    // until the editor lets go (resumeHeldNavigation) or the user stays (dropHeldNavigation).
    void go(const MainScreen& next);
    // The screen asked for while the editor held the window, if any.
    const std::optional<MainScreen>& heldScreen() const { return held; }
    // The editor has let go (saved, or left without saving): the held screen is published
    // without running the editor's teardown again.
    void resumeHeldNavigation();
    void dropHeldNavigation() { held.reset(); }

    Q_INVOKABLE void showLibrary() { go(MainScreen::library()); }
    Q_INVOKABLE void showRecord() { go(MainScreen::record()); }
    Q_INVOKABLE void showSettings() { go(MainScreen::settings()); }
    Q_INVOKABLE void showAccounts() { go(MainScreen::accounts()); }
    Q_INVOKABLE void showAbout() { go(MainScreen::about()); }
    Q_INVOKABLE void showEditor(const QUrl& project) { go(MainScreen::editor(project)); }

    qint64 libraryRefreshToken() const { return refreshToken; }
    // Makes a library on screen list the recordings folder again.
    void bumpLibraryRefreshToken();

    // The folder where recordings are written and listed (the library lists it).
    QString recordingsDirectory() const { return directory; }
    void setRecordingsDirectory(const QString& folder);
    QString packageInProgress() const { return takeInProgress; }
    void setPackageInProgress(const QString& package);

    // The settings page chose a new folder (empty: back to the default one): the folder changes
    // and a library on screen lists it.
    Q_INVOKABLE void changeRecordingsDirectory(const QString& folder);
    // The menu's Quit: the application ends (a take being recorded is stopped and kept first).
    Q_INVOKABLE void requestQuit() { emit quitRequested(); }
    // The settings page changed the applications kept out of recordings.
    Q_INVOKABLE void changeCapturePrivacyPolicy() { emit capturePrivacyPolicyChanged(); }

    // The recorder that the open editor's new clips and takes prepare (set once, at the latest when
    // the first screen other than the library is asked for; none: the editor's actions do nothing).
    RecorderPreparing* recorder() const { return preparing; }
    void setRecorder(RecorderPreparing* recorder) { preparing = recorder; }

    // Prepares the recorder to append the next take to `project`; opens the record page when it
    // accepted.
    void startAddingClip(const QUrl& project, RecorderPreparing& recorder);
    // Prepares the recorder to replace `range` (at least 0.5 s, finite, from 0 on) of `project`,
    // which plays from `editedStart` in the edit; opens the record page when it accepted.
    void startReplacingTake(const QUrl& project, TimeRange range, double editedStart, RecorderPreparing& recorder,
                            bool videoOnly);

    // The open editor's models, published for the bar above the editor; never cleared.
    QObject* editorViewModel() const { return editorModel; }
    void setEditorViewModel(QObject* model);
    QObject* editorExportViewModel() const { return exportModel; }
    void setEditorExportViewModel(QObject* model);

    // The open editor of `project` asks for a clip to append, or for a take (or only its video)
    // in place of `range`, the part that plays from `editedStart` in the edit.
    void requestAddClip(const QUrl& project) { emit addClipRequested(project); }
    void requestReplaceTake(const QUrl& project, TimeRange range, double editedStart, bool videoOnly) {
        emit replaceTakeRequested(project, range, editedStart, videoOnly);
    }

    QList<QObject*> backgroundExports() const { return exports; }

    QObject* launcher() const { return launcherModel; }
    void setLauncher(QObject* model);
    QObject* driveController() const { return drive; }
    void setDriveController(QObject* controller);
    QObject* editorPages() const { return pages; }
    void setEditorPages(QObject* services);
    QObject* usageMeasurement() const { return usage; }
    void setUsageMeasurement(QObject* measurement);
    bool libraryListing() const { return listing; }
    void setLibraryListing(bool value);
    // The window shows its first content: the pages not shown are read in the background
    // (firstContentShown).
    void announceFirstContent() { emit firstContentShown(); }
    // Takes over an export whose editor is going; it is dropped once it is back to idle (cancelled,
    // or its end closed by the user).
    void carryOnExport(std::unique_ptr<ExportViewModel> running);

    // The editor that leaving the editor screen leaves (set by the editor page after each load,
    // cleared when that page goes); none: leaving an editor keeps nothing.
    EditorLeaving* openEditor() const { return editor; }
    void setOpenEditor(EditorLeaving* value) { editor = value; }
    // The tool the next editor opened shows first ("layout" for --panels-open).
    std::optional<QString> debugForcedInitialTool;

signals:
    void screenChanged();
    void libraryRefreshTokenChanged();
    void editorViewModelChanged();
    void recordingsDirectoryChanged();
    void packageInProgressChanged();
    void backgroundExportsChanged();
    void launcherChanged();
    void driveControllerChanged();
    void editorPagesChanged();
    void usageMeasurementChanged();
    void libraryListingChanged();
    void firstContentShown();
    // Before any screen is published (emitted by go()): the start-up makes there what it has not
    // made yet (the recorder of the record page and the editor's new clips, the Google Drive
    // account of the accounts page and the export sheet).
    void aboutToNavigate();
    // The record page is left (before the next screen is published).
    void recordPageLeft();
    // The recorder follows the stored policy (connected by the start-up).
    void capturePrivacyPolicyChanged();
    // The application is asked to end (connected by the start-up).
    void quitRequested();
    // The editor's "Add clip", "Replace take" and "Replace video" (connected by the start-up,
    // which prepares the recorder: startAddingClip, startReplacingTake).
    void addClipRequested(const QUrl& project);
    void replaceTakeRequested(const QUrl& project, brivel::TimeRange range, double editedStart, bool videoOnly);

private:
    void publish(const MainScreen& next);

    MainScreen current = MainScreen::library();
    std::optional<MainScreen> held;
    QList<QObject*> exports;  // children of this model
    qint64 refreshToken = 0;
    QString directory;
    QString takeInProgress;
    RecorderPreparing* preparing = nullptr;
    QPointer<QObject> editorModel;
    QPointer<QObject> exportModel;
    QPointer<QObject> launcherModel;
    QPointer<QObject> drive;
    QPointer<QObject> pages;
    QPointer<QObject> usage;
    bool listing = false;
    EditorLeaving* editor = nullptr;
};

}  // namespace brivel
