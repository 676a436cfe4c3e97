/*
 * Backs the library screen. It lists recordings from a folder on a background job, hides the take
 * still being recorded, and filters the rest by the search query into the list model. It also
 * holds the selection, a pending deletion batch and an error message for the interface. Each
 * reload is numbered so only the newest listing is applied. Deletions and renames run one at a
 * time in request order, and the folder is listed again once no file work is left.
 * Interface-facing changes are announced through stateChanged.
 */
#include "LibraryScreenModel.h"

#include "RecordingsLibrary.h"
#include "RecordingsLibraryModel.h"
#include "BrivelApp/AppCore/AppNotifications.h"
#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/FileManagerReveal.h"

#include "Foundation/FileLog.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace brivel {

LibraryScreenModel::LibraryScreenModel(QObject* parent) : QObject(parent) {
    // The start-up recovery may have rebuilt takes: list them as they are now.
    connect(AppNotifications::instance(), &AppNotifications::recoveryDidFinish, this, &LibraryScreenModel::reload);
    // Coming back to the application lists the folder again.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Only becoming active reloads; going inactive or hidden does nothing.
        if (state == Qt::ApplicationActive) reload();
    });
}

LibraryScreenModel::~LibraryScreenModel() = default;

void LibraryScreenModel::setDirectory(const QString& value) {
    if (folder == value) return;
    folder = value;
    emit directoryChanged();
}

void LibraryScreenModel::setRefreshToken(qint64 value) {
    if (value == token) return;
    token = value;
    emit refreshTokenChanged();
    // Setting a different token is how the host asks for a fresh listing; an equal value is
    // ignored.
    reload();
}

void LibraryScreenModel::setPackageInProgress(const QString& package) {
    if (package == inProgress) return;
    inProgress = package;
    emit packageInProgressChanged();
    // Listing again hides the new in-progress package and brings back a previously hidden one that
    // is now finished.
    reload();
}

int LibraryScreenModel::columnCount(double width) {
    if (!std::isfinite(width)) return 1;
    const double usable = std::max(0.0, width - 2 * 32.0);
    // 32 px margin on each side, 240 px cards and 20 px gaps: n cards fit when n*240 + (n-1)*20 <=
    // usable, that is n <= (usable+20)/260. Width 1000 gives usable 936 and floor(956/260) = 3;
    // narrow or non-finite widths give 1.
    return std::max(1, int(std::floor((usable + 20.0) / (240.0 + 20.0))));
}

QString LibraryScreenModel::formatCount(const QString& key, qint64 value) {
    return BrivelL10n::format(key, {value});
}

void LibraryScreenModel::reload() {
    // The folder is captured by value, so changing the directory later does not alter a listing
    // already running.
    const quint64 current = ++generation;
    const QString listed = directory();
    loading = true;
    emit stateChanged();
    BackgroundJobs::run(
        this, [listed] { return RecordingsLibrary::allEntries(listed); },
        [this, current](std::vector<RecordingEntry> entries) {
            // A newer reload has started since: this result is stale.
            if (current != generation) return;
            applyListing(std::move(entries));
        });
}

void LibraryScreenModel::applyListing(std::vector<RecordingEntry> entries) {
    // The take being recorded is on disk from its start, its journal saying it is not finished:
    // it is left out until it is.
    if (!inProgress.isEmpty()) {
        // Absolute paths are compared so differently spelled paths to the same package still
        // match.
        const QString hidden = QFileInfo(inProgress).absoluteFilePath();
        std::erase_if(entries, [&](const RecordingEntry& entry) {
            return QFileInfo(entry.url.toLocalFile()).absoluteFilePath() == hidden;
        });
    }
    all = std::move(entries);
    QSet<QUrl> existing;
    for (const RecordingEntry& entry : all) existing.insert(entry.id);
    // Ids no longer listed are forgotten, so a recording that reappears gets its entrance
    // animation again.
    animated.intersect(existing);
    loading = false;
    showVisible();
    emit reloaded();
}

// The visible list under the current query; the selection keeps only what stays visible.
void LibraryScreenModel::showVisible() {
    std::vector<RecordingEntry> visible = RecordingsLibraryModel::filtered(all, searchText);
    QSet<QUrl> visibleIds;
    for (const RecordingEntry& entry : visible) visibleIds.insert(entry.id);
    // Entries filtered out by the query drop out of the selection, so a later bulk delete cannot
    // reach hidden items.
    selection.intersect(visibleIds);
    list.setEntries(std::move(visible), selection);
    emit stateChanged();
}

void LibraryScreenModel::setQuery(const QString& value) {
    if (value == searchText) return;
    searchText = value;
    showVisible();
}

void LibraryScreenModel::toggleSelecting() {
    selecting = !selecting;
    // Leaving selection mode empties the selection; entering it starts from empty.
    if (!selecting) selection.clear();
    list.setSelection(selection);
    emit stateChanged();
}

void LibraryScreenModel::toggleSelection(const QUrl& id) {
    if (selection.contains(id)) {
        selection.remove(id);
    } else {
        selection.insert(id);
    }
    list.setSelection(selection);
    emit stateChanged();
}

void LibraryScreenModel::selectAll() {
    selection.clear();
    // Selects only the entries the current query shows, not every listed recording.
    for (const RecordingEntry& entry : list.entries()) selection.insert(entry.id);
    list.setSelection(selection);
    emit stateChanged();
}

void LibraryScreenModel::clearSelection() {
    selection.clear();
    list.setSelection(selection);
    emit stateChanged();
}

const RecordingEntry* LibraryScreenModel::find(const QUrl& id) const {
    const auto it = std::find_if(all.begin(), all.end(), [&](const RecordingEntry& e) { return e.id == id; });
    return it == all.end() ? nullptr : &*it;
}

void LibraryScreenModel::requestDeletion(const QUrl& id) {
    const RecordingEntry* entry = find(id);
    // find searches the full unfiltered listing; an unknown id leaves any pending batch untouched.
    if (!entry) return;
    pending = {*entry};
    emit stateChanged();
}

void LibraryScreenModel::requestSelectedDeletion() {
    // Only selected entries that are still visible under the current query are offered for
    // deletion.
    pending = RecordingsLibraryModel::selectedVisibleEntries(all, searchText, selection);
    emit stateChanged();
}

void LibraryScreenModel::dismissDeletion() {
    pending.clear();
    emit stateChanged();
}

QString LibraryScreenModel::deletionTitle() const {
    if (pending.size() == 1) return BrivelL10n::tr(QStringLiteral("library.deleteQuestion"));
    return BrivelL10n::format(QStringLiteral("library.deleteManyQuestion"), {qint64(pending.size())});
}

QString LibraryScreenModel::deletePermanentlyTitle() const {
    qint64 bytes = 0;
    // Entries with an unknown size count as zero bytes, so the total shown can understate what is
    // freed.
    for (const RecordingEntry& entry : pending) bytes += entry.fileSizeBytes.value_or(0);
    const QString size = RecordingsLibrary::formattedFileSize(bytes);
    return BrivelL10n::format(QStringLiteral("library.deletePermanentlyAndFree"), {size});
}

void LibraryScreenModel::deletePending(bool permanently) {
    std::vector<RecordingEntry> batch = std::move(pending);
    // The moved-from vector is cleared so it is definitely empty; selection mode also ends at
    // once, before any file is touched.
    pending.clear();
    selection.clear();
    selecting = false;
    list.setSelection(selection);
    emit stateChanged();
    runFileWork([batch = std::move(batch), permanently] {
        // The first failure stops the batch: what came before is gone, the rest is left alone.
        for (const RecordingEntry& entry : batch) {
            const auto done = permanently ? RecordingsLibrary::deletePermanently(entry.path())
                                          : RecordingsLibrary::moveToTrash(entry.path());
            if (!done) {
                FileLog::log("LibraryScreenModel.delete: " + entry.path().toStdString() + " — " +
                             done.error().detail.toStdString());
                // The first failure's message becomes the job's outcome; later entries are never
                // attempted.
                return FileOutcome{done.error().localizedDescription()};
            }
        }
        return FileOutcome{};
    });
}

void LibraryScreenModel::rename(const QUrl& id, const QString& title) {
    const QString package = id.toLocalFile();
    runFileWork([package, title] {
        const auto done = RecordingsLibrary::rename(package, title);
        if (done) return FileOutcome{};
        // The failure is logged only when the file system gave details; the user sees the
        // localized message either way.
        if (!done.error().detail.isEmpty())
            FileLog::log("LibraryScreenModel.rename: " + package.toStdString() + " — " + done.error().detail.toStdString());
        return FileOutcome{done.error().localizedDescription()};
    });
}

void LibraryScreenModel::runFileWork(std::function<FileOutcome()> work) {
    // One file operation at a time, in the order asked for.
    if (fileWorkRunning || !queuedWork.empty()) {
        queuedWork.push_back(std::move(work));
    } else {
        startFileWork(std::move(work));
    }
    emit stateChanged();
}

void LibraryScreenModel::startFileWork(std::function<FileOutcome()> work) {
    fileWorkRunning = true;
    BackgroundJobs::run(this, std::move(work), [this](const FileOutcome& outcome) {
        fileWorkRunning = false;
        if (!outcome.errorMessage.isEmpty()) {
            // A failure replaces any earlier error message, so with several failing jobs only the
            // last one is shown.
            error = outcome.errorMessage;
            errorTitleKey = QStringLiteral("library.deleteError");
        }
        if (!queuedWork.empty()) {
            std::function<FileOutcome()> next = std::move(queuedWork.front());
            queuedWork.pop_front();
            // The next queued job starts before any reload, so the folder is listed once, after
            // the whole queue has run.
            startFileWork(std::move(next));
        } else {
            reload();
        }
        emit stateChanged();
    });
}

void LibraryScreenModel::revealInFileManager(const QUrl& id) { brivel::revealInFileManager(id.toLocalFile()); }

void LibraryScreenModel::open(const QUrl& id) {
    // A damaged entry shows its damage text as an error instead of opening; an id not in the
    // listing is still forwarded through openRequested.
    if (const RecordingEntry* entry = find(id); entry && entry->damageText()) {
        error = *entry->damageText();
        errorTitleKey = QStringLiteral("library.cannotOpen");
        emit stateChanged();
        return;
    }
    emit openRequested(id);
}

QString LibraryScreenModel::errorTitle() const { return BrivelL10n::tr(errorTitleKey); }

void LibraryScreenModel::dismissError() {
    error.clear();
    emit stateChanged();
}

bool LibraryScreenModel::claimEntrance(const QUrl& id) {
    // Returns true only the first time for an id, so each entry plays its entrance animation once
    // per listing it stays in.
    if (animated.contains(id)) return false;
    animated.insert(id);
    return true;
}

}  // namespace brivel
