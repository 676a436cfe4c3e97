#include "RecentRecordingsModel.h"

#include "RecordingsLibrary.h"
#include "BrivelApp/RecordingControl/RecorderViewModel.h"

#include <QDesktopServices>
#include <QDir>
#include <QFutureWatcher>
#include <QVariantMap>
#include <QtConcurrent/QtConcurrentRun>

namespace brivel {

RecentRecordingsModel::RecentRecordingsModel(QObject* parent)
    : RecentRecordingsModel([](const QUrl& folder) { QDesktopServices::openUrl(folder); }, parent) {}

RecentRecordingsModel::RecentRecordingsModel(OpenFolder open, QObject* parent)
    : QObject(parent), openFolder(std::move(open)) {}

RecentRecordingsModel::~RecentRecordingsModel() = default;

void RecentRecordingsModel::setViewModel(RecorderViewModel* model) {
    if (recorder == model) return;
    recorder = model;
    emit viewModelChanged();
}

QString RecentRecordingsModel::directory() const {
    const auto folder = recorder ? recorder->projectsDirectory() : RecorderViewModel::defaultProjectDirectory();
    return QString::fromStdString(folder.string());
}

QString RecentRecordingsModel::label(const RecordingEntry& entry) {
    if (!entry.duration) return entry.title;
    return entry.title + QStringLiteral(" \u00B7 ") + RecordingsLibrary::formattedDuration(*entry.duration);
}

void RecentRecordingsModel::reload() {
    const quint64 current = ++generation;
    const QString folder = directory();
    auto* watcher = new QFutureWatcher<std::vector<RecordingEntry>>(this);
    connect(watcher, &QFutureWatcher<std::vector<RecordingEntry>>::finished, this, [this, watcher, current] {
        watcher->deleteLater();
        if (current != generation) return;  // a newer reload is under way
        QVariantList next;
        for (const RecordingEntry& entry : watcher->result()) {
            next.append(QVariantMap{{QStringLiteral("label"), label(entry)}, {QStringLiteral("url"), entry.url}});
        }
        shown = std::move(next);
        emit itemsChanged();
        emit reloaded();
    });
    watcher->setFuture(QtConcurrent::run([folder] { return RecordingsLibrary::entries(folder); }));
}

void RecentRecordingsModel::choose(const QUrl& package) {
    if (!recorder || !package.isLocalFile()) return;
    recorder->openEditor(std::filesystem::path(package.toLocalFile().toStdString()));
}

void RecentRecordingsModel::showInFileManager() {
    const QString folder = directory();
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher, folder] {
        watcher->deleteLater();
        openFolder(QUrl::fromLocalFile(folder));
        emit folderShown();
    });
    // A folder that cannot be made is still handed over: the file manager says what is wrong.
    watcher->setFuture(QtConcurrent::run([folder] { QDir().mkpath(folder); }));
}

}  // namespace brivel
