/*
 * Lists the recorder's folder on a worker and turns each entry into a map with "label" and "url"
 * for the launcher menu. A generation counter lets only the newest reload's result be applied.
 * choose passes a package to the recorder's editor hook. showInFileManager passes the folder to
 * the injected OpenFolder, which the default constructor sets to QDesktopServices::openUrl.
 */
#include "RecentRecordingsModel.h"

#include "RecordingsLibrary.h"
#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/RecordingControl/RecorderViewModel.h"

#include <QDesktopServices>
#include <QDir>
#include <QVariantMap>

namespace brivel {

RecentRecordingsModel::RecentRecordingsModel(QObject* parent)
    : RecentRecordingsModel([](const QUrl& folder) { QDesktopServices::openUrl(folder); }, parent) {}

RecentRecordingsModel::RecentRecordingsModel(OpenFolder open, QObject* parent)
    : QObject(parent), openFolder(std::move(open)) {}

RecentRecordingsModel::~RecentRecordingsModel() = default;

void RecentRecordingsModel::setViewModel(RecorderViewModel* model) {
    // Setting the same recorder again emits nothing.
    if (recorder == model) return;
    recorder = model;
    emit viewModelChanged();
}

QString RecentRecordingsModel::directory() const {
    // Without a recorder, the listing and the folder button fall back to the default project
    // directory.
    const auto folder = recorder ? recorder->projectsDirectory() : RecorderViewModel::defaultProjectDirectory();
    return QString::fromStdString(folder.string());
}

QString RecentRecordingsModel::label(const RecordingEntry& entry) {
    if (!entry.duration) return entry.title;
    return entry.title + QStringLiteral(" \u00B7 ") + RecordingsLibrary::formattedDuration(*entry.duration);
}

void RecentRecordingsModel::reload() {
    // The counter is raised before the job starts, so a reload started after this one makes this
    // one's result be dropped when it arrives.
    const quint64 current = ++generation;
    const QString folder = directory();
    BackgroundJobs::run(
        this, [folder] { return RecordingsLibrary::entries(folder); },
        [this, current](const std::vector<RecordingEntry>& entries) {
            if (current != generation) return;  // a newer reload is under way
            QVariantList next;
            for (const RecordingEntry& entry : entries) {
                next.append(QVariantMap{{QStringLiteral("label"), label(entry)}, {QStringLiteral("url"), entry.url}});
            }
            shown = std::move(next);
            emit itemsChanged();
            emit reloaded();
        });
}

void RecentRecordingsModel::choose(const QUrl& package) {
    // A URL that is not a local file is ignored without any alert.
    if (!recorder || !package.isLocalFile()) return;
    recorder->openEditor(std::filesystem::path(package.toLocalFile().toStdString()));
}

void RecentRecordingsModel::showInFileManager() {
    const QString folder = directory();
    // A folder that cannot be made is still handed over: the file manager says what is wrong.
    BackgroundJobs::run(this, [folder] { QDir().mkpath(folder); }, [this, folder] {
        // This runs after the worker's mkpath returns, whether it succeeded or not.
        openFolder(QUrl::fromLocalFile(folder));
        emit folderShown();
    });
}

}  // namespace brivel
