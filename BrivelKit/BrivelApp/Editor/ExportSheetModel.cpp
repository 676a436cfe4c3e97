/*
 * Drives the export sheet's Drive section from two objects that QML sets. A phase change on the
 * export model resets the sheet's upload bookkeeping when a new export begins. An upload change on
 * the Drive controller copies the link, once, for the upload this sheet started. Every reading
 * (section, fraction, failure) goes through uploadIsOurs, which ties the controller's upload state
 * to the file this sheet uploaded and to the export now shown as done. The clipboard, browser and
 * file manager are injected callables, and the default constructor wires in the desktop ones.
 */
#include "ExportSheetModel.h"

#include "BrivelApp/AppCore/FileManagerReveal.h"
#include "Foundation/FileLog.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>

namespace brivel {

ExportSheetModel::ExportSheetModel(QObject* parent)
    : ExportSheetModel(
          [](const QString& text) {
              // With no clipboard object the copy is skipped and nothing is reported.
              if (QClipboard* board = QGuiApplication::clipboard()) {
                  board->clear();
                  board->setText(text);
              }
          },
          [](const QUrl& url) { QDesktopServices::openUrl(url); }, &ExportSheetModel::revealInFileManager, parent) {}

ExportSheetModel::ExportSheetModel(Clipboard board, OpenURL opener, Reveal revealer, QObject* parent)
    : QObject(parent), clipboard(std::move(board)), openURL(std::move(opener)), reveal(std::move(revealer)) {}

void ExportSheetModel::setExportModel(ExportViewModel* model) {
    // Setting the same model again does nothing, so a QML rebinding neither resets lastPhase nor
    // touches the upload state.
    if (exports == model) return;
    disconnect(exportConnection);
    exports = model;
    if (exports) {
        exportConnection = connect(exports, &ExportViewModel::phaseChanged, this, &ExportSheetModel::exportPhaseChanged);
        // lastPhase is set back to idle before the immediate call, so a model that is already
        // exporting counts as a new export: a running upload is cancelled and the copied flag
        // cleared.
        lastPhase = ExportViewModel::Phase::idle;
        exportPhaseChanged();
    }
    emit changed();
}

void ExportSheetModel::setDriveController(GoogleDriveController* controller) {
    if (drive == controller) return;
    disconnect(driveConnection);
    drive = controller;
    if (drive) {
        driveConnection = connect(drive, &GoogleDriveController::uploadChanged, this, &ExportSheetModel::uploadChanged);
        connect(drive, &GoogleDriveController::connectionChanged, this, &ExportSheetModel::changed);
    }
    emit changed();
}

void ExportSheetModel::exportPhaseChanged() {
    const ExportViewModel::Phase phase = exports->phase();
    // Only the step into exporting counts; progress updates repeat the exporting phase and leave
    // the upload alone.
    if (phase == ExportViewModel::Phase::exporting && lastPhase != ExportViewModel::Phase::exporting) {
        // A new export: an upload of the previous file stops and its state goes.
        if (drive) {
            if (drive->uploadState() == GoogleDriveController::UploadState::running) drive->cancelUpload();
            drive->resetUpload();
        }
        uploadedFile.reset();
        copied = false;
    }
    lastPhase = phase;
    emit changed();
}

bool ExportSheetModel::uploadIsOurs() const {
    // For example, after this sheet uploaded a.mp4, an export whose done output is b.mp4 makes the
    // controller's state no longer count as this sheet's; an idle or failed export never counts.
    return uploadedFile && exports && exports->phase() == ExportViewModel::Phase::done &&
           *uploadedFile == exports->outputPath();
}

void ExportSheetModel::uploadChanged() {
    // The copied flag sends the link to the clipboard once per upload, even though uploadChanged
    // fires again on later controller changes.
    if (drive && drive->uploadState() == GoogleDriveController::UploadState::done && uploadIsOurs() && !copied) {
        clipboard(drive->uploadLink());
        copied = true;
    }
    emit changed();
}

ExportSheetModel::DriveSection ExportSheetModel::driveSection() const {
    if (!drive) return DriveSection::unavailable;
    // An upload this sheet did not start for the file on show is not this file's state.
    const GoogleDriveController::UploadState state =
        uploadIsOurs() ? drive->uploadState() : GoogleDriveController::UploadState::none;
    switch (state) {
    case GoogleDriveController::UploadState::running:
        return DriveSection::running;
    case GoogleDriveController::UploadState::done:
        return DriveSection::done;
    case GoogleDriveController::UploadState::failed:
        return DriveSection::failed;
    case GoogleDriveController::UploadState::none:
        break;
    }
    // With no upload of this sheet's to show, the connection state picks the section; disconnected
    // and connecting both fall through to connect.
    switch (drive->connectionState()) {
    case GoogleDriveController::ConnectionState::connected: return DriveSection::upload;
    case GoogleDriveController::ConnectionState::missingClientID: return DriveSection::notSetUp;
    case GoogleDriveController::ConnectionState::disconnected:
    case GoogleDriveController::ConnectionState::connecting: break;
    }
    return DriveSection::connect;
}

QString ExportSheetModel::driveSectionName() const {
    switch (driveSection()) {
    case DriveSection::unavailable: return QStringLiteral("unavailable");
    case DriveSection::connect: return QStringLiteral("connect");
    case DriveSection::notSetUp: return QStringLiteral("notSetUp");
    case DriveSection::upload: return QStringLiteral("upload");
    case DriveSection::running: return QStringLiteral("running");
    case DriveSection::done: return QStringLiteral("done");
    case DriveSection::failed: return QStringLiteral("failed");
    }
    return {};
}

double ExportSheetModel::driveFraction() const { return drive && uploadIsOurs() ? drive->uploadFraction() : 0; }

QString ExportSheetModel::driveFailure() const { return drive && uploadIsOurs() ? drive->uploadFailure() : QString(); }

void ExportSheetModel::uploadToDrive() {
    // Only a finished export can be uploaded; a retry after a failure takes the same path,
    // re-pointing uploadedFile and clearing copied.
    if (!drive || !exports || exports->phase() != ExportViewModel::Phase::done) return;
    const QString file = exports->outputPath();
    uploadedFile = file;
    copied = false;
    drive->uploadFile(file, QFileInfo(file).fileName());
    emit changed();
}

void ExportSheetModel::cancelDriveUpload() {
    if (drive && uploadIsOurs()) drive->cancelUpload();
}

bool ExportSheetModel::isOpenableLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // Refuses a URL with no host, such as "https:foo", and any scheme other than http or https,
    // compared case-insensitively.
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

bool ExportSheetModel::openLink() {
    if (!drive || !uploadIsOurs() || drive->uploadState() != GoogleDriveController::UploadState::done) return false;
    // StrictMode parsing marks a malformed link invalid, so isOpenableLink refuses it.
    const QUrl url(drive->uploadLink(), QUrl::StrictMode);
    if (!isOpenableLink(url)) {
        FileLog::log("ExportSheetModel.openLink: refused a link that is not http(s)");
        return false;
    }
    openURL(url);
    return true;
}

void ExportSheetModel::showInFolder() {
    if (!exports || exports->phase() != ExportViewModel::Phase::done) return;
    reveal(exports->outputPath());
}

void ExportSheetModel::revealInFileManager(const QString& file) { brivel::revealInFileManager(file); }

}  // namespace brivel
