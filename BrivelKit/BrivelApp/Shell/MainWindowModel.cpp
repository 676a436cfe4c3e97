/*
 * Holds the main window's current screen and changes it only through go(). go() emits
 * aboutToNavigate, asks an open editor to leave, and then either publishes the next screen or
 * holds it until resumeHeldNavigation. The editor's add-clip and replace-take requests prepare the
 * given recorder, and the record page opens only when the recorder reports that same preparation
 * back. Left-behind exports become children of this model and are deleted once idle. The other
 * setters notify only on change, except the two editor-model setters.
 */
#include "MainWindowModel.h"

#include "BrivelApp/AppCore/AppSettings.h"
#include "BrivelApp/Editor/ExportViewModel.h"

#include <cmath>

namespace brivel {

MainWindowModel::MainWindowModel(QObject* parent) : QObject(parent) {}

void MainWindowModel::go(const MainScreen& next) {
    // Asking for the current screen does nothing at all: no aboutToNavigate is emitted, and an
    // earlier held screen stays held.
    if (next == current) return;
    emit aboutToNavigate();
    // A newer request replaces any screen held before, so only the latest request can be resumed.
    held.reset();
    if (current.isEditor()) {
        // With no open editor registered, leaving the editor screen publishes at once.
        if (editor && !editor->leave()) {
            held = next;
            return;
        }
    } else if (current.kind() == MainScreen::Kind::record) {
        emit recordPageLeft();
    }
    publish(next);
}

void MainWindowModel::resumeHeldNavigation() {
    if (!held) return;
    // Held is cleared before publishing, so a second call does nothing. Neither leave(),
    // aboutToNavigate nor recordPageLeft runs again here.
    const MainScreen next = *std::exchange(held, std::nullopt);
    if (next != current) publish(next);
}

void MainWindowModel::publish(const MainScreen& next) {
    current = next;
    emit screenChanged();
}

void MainWindowModel::carryOnExport(std::unique_ptr<ExportViewModel> running) {
    if (!running) return;
    // Ownership moves to Qt's parent tree: the model is now deleted with this object or by the
    // idle handler below.
    ExportViewModel* model = running.release();
    model->setParent(this);
    connect(model, &ExportViewModel::phaseChanged, this, [this, model] {
        // Only a return to idle drops it. deleteLater is used because the model is still emitting
        // phaseChanged at this point.
        if (model->phase() != ExportViewModel::Phase::idle) return;
        exports.removeOne(model);
        model->deleteLater();
        emit backgroundExportsChanged();
    });
    exports.append(model);
    emit backgroundExportsChanged();
}

void MainWindowModel::bumpLibraryRefreshToken() {
    ++refreshToken;
    emit libraryRefreshTokenChanged();
}

void MainWindowModel::setRecordingsDirectory(const QString& folder) {
    if (folder == directory) return;
    directory = folder;
    emit recordingsDirectoryChanged();
}

void MainWindowModel::setPackageInProgress(const QString& package) {
    if (package == takeInProgress) return;
    takeInProgress = package;
    emit packageInProgressChanged();
}

void MainWindowModel::changeRecordingsDirectory(const QString& folder) {
    // An empty folder means the default folder. The token is bumped even when the folder did not
    // change, so the library still lists again.
    setRecordingsDirectory(folder.isEmpty() ? QString::fromStdString(AppSettings::defaultRecordingsDirectory().string())
                                            : folder);
    bumpLibraryRefreshToken();
}

void MainWindowModel::startAddingClip(const QUrl& project, RecorderPreparing& recorder) {
    recorder.prepareToAppendClip(project);
    // The recorder accepts only while idle, so a refusal leaves the target unchanged and the
    // window stays where it is.
    if (recorder.appendTargetProjectURL() == project) go(MainScreen::record());
}

void MainWindowModel::startReplacingTake(const QUrl& project, TimeRange range, double editedStart,
                                         RecorderPreparing& recorder, bool videoOnly) {
    // A NaN or infinite end is dropped silently; e.g. 2.0 to 2.4 is refused (0.4 s), while 2.0 to
    // 2.5 is accepted.
    if (!std::isfinite(range.start) || !std::isfinite(range.end)) return;
    if (range.start < 0 || range.start >= range.end || range.end - range.start < 0.5) return;
    recorder.prepareToReplaceTake(project, range, videoOnly, editedStart);
    // All four fields must match, so a stale preparation left from an earlier request does not
    // open the record page.
    if (recorder.replaceTakePreparation() == ReplaceTakePreparation{project, range, videoOnly, editedStart}) {
        go(MainScreen::record());
    }
}

void MainWindowModel::setLauncher(QObject* model) {
    if (launcherModel == model) return;
    launcherModel = model;
    emit launcherChanged();
}

void MainWindowModel::setDriveController(QObject* controller) {
    if (drive == controller) return;
    drive = controller;
    emit driveControllerChanged();
}

void MainWindowModel::setEditorPages(QObject* services) {
    if (pages == services) return;
    pages = services;
    emit editorPagesChanged();
}

void MainWindowModel::setUsageMeasurement(QObject* measurement) {
    if (usage == measurement) return;
    usage = measurement;
    emit usageMeasurementChanged();
}

void MainWindowModel::setLibraryListing(bool value) {
    if (listing == value) return;
    listing = value;
    emit libraryListingChanged();
}

void MainWindowModel::setEditorViewModel(QObject* model) {
    // Unlike the other setters, this stores and notifies even when the value is unchanged.
    editorModel = model;
    emit editorViewModelChanged();
}

void MainWindowModel::setEditorExportViewModel(QObject* model) {
    exportModel = model;
    // It shares editorViewModelChanged, so QML re-reads both editor properties whenever either one
    // is set.
    emit editorViewModelChanged();
}

}  // namespace brivel
