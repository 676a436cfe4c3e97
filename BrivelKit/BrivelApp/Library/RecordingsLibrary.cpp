/*
 * Turns a folder of ".brivelproj" package directories into listing entries, and renames, trashes
 * or deletes one package. allEntries() lists the folder and keeps only package directories that
 * stay inside it. It sorts them newest first by sortDate(), then reads each manifest once to fill
 * the title, duration, date text, size, recovery state and either the damage or the missing media.
 * A title comes from the manifest's display name, else the folder's name, else the formatted date
 * that formattedTitle() gives both the listing and displayTitle(). The functions keep no mutable
 * state between calls.
 */
#include "RecordingsLibrary.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/AppCore/ShownNumber.h"

#include "Project/MissingMedia.h"
#include "Project/ProjectStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <system_error>

#include <sys/stat.h>

namespace brivel {
namespace {

namespace fs = std::filesystem;

const QString packageSuffix = QStringLiteral(".brivelproj");

bool hasPackageExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    // The name must be longer than the suffix, so an item called just ".brivelproj" is not a
    // package.
    return name.size() > packageSuffix.size() && name.endsWith(packageSuffix, Qt::CaseSensitive);
}

fs::path toPath(const QString& path) { return fs::path(path.toStdString()); }

// A listed item is a recording only when it is a directory that stays inside the folder: a link
// to a directory elsewhere is skipped, so that trash and delete never reach outside the folder.
bool isPackageDirectory(const QFileInfo& item, const QString& canonicalFolder) {
    if (!item.isDir()) return false;
    if (!item.isSymLink()) return true;
    // canonicalFilePath() resolves the link and is empty when its target does not exist, which
    // rejects dangling links.
    const QString target = item.canonicalFilePath();
    // The target's parent must be the folder itself: a link to "<folder>/x.brivelproj" is kept,
    // while a link to a directory one level deeper or elsewhere is not.
    return !target.isEmpty() && QFileInfo(target).absolutePath() == canonicalFolder;
}

std::optional<ProjectManifest> readManifest(const QString& package) {
    try {
        // Any failure to read or parse the manifest, whatever it throws, becomes no manifest;
        // callers then use damage() to tell why.
        return ProjectStore().loadManifest(toPath(package));
    } catch (...) {
        return std::nullopt;
    }
}

QString trimmedDisplayName(const std::optional<ProjectManifest>& manifest) {
    if (!manifest || !manifest->displayName) return {};
    return QString::fromStdString(*manifest->displayName).trimmed();
}

QDateTime parseNameTime(const QString& package) {
    // Callers pass names ending in the suffix, so chopping its length leaves the stem.
    const QString stem = QFileInfo(package).fileName().chopped(packageSuffix.size());
    const QString stamp = stem.left(15);
    // "yyyyMMdd-HHmmss" is 8 digits, a dash and 6 digits, 15 characters; a shorter stem has no
    // name time.
    if (stamp.size() != 15) return {};
    // Local time, whole text matched; "en_US_POSIX"-like digits only.
    QDateTime parsed = QLocale::c().toDateTime(stamp, QStringLiteral("yyyyMMdd-HHmmss"));
    if (!parsed.isValid()) return {};
    // The name's time is read as wall-clock time in the system zone, so it sorts with modification
    // times correctly.
    parsed.setTimeZone(QTimeZone::systemTimeZone());
    return parsed;
}

// A package the recorder did not name (one copied in) is titled by its folder's name; a take
// by its date.
QString unnamedTitle(const QString& package, const QString& dateText) {
    // A take named by the recorder is titled by its date text, even though its stem is not empty.
    if (parseNameTime(package).isValid()) return dateText;
    const QString stem = QFileInfo(package).fileName().chopped(packageSuffix.size()).trimmed();
    return stem.isEmpty() ? dateText : stem;
}

}  // namespace

QDateTime RecordingsLibrary::sortDate(const QString& package) {
    if (QDateTime named = parseNameTime(package); named.isValid()) return named;
    struct stat info {};
    // lstat reads the package's own modification time; a link's own time is used rather than its
    // target's.
    if (::lstat(QFile::encodeName(package).constData(), &info) == 0) {
        // Seconds and nanoseconds are joined into milliseconds: tv_sec 10 and tv_nsec 250000000
        // give 10250 ms.
        return QDateTime::fromMSecsSinceEpoch(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000);
    }
    return {};
}

std::optional<qint64> RecordingsLibrary::packageSize(const QString& package) {
    std::error_code error;
    // A package that cannot be opened gives no size, which the listing shows as unknown rather
    // than zero.
    fs::recursive_directory_iterator walk(toPath(package), fs::directory_options::skip_permission_denied, error);
    if (error) return std::nullopt;
    qint64 total = 0;
    for (auto it = walk; it != fs::recursive_directory_iterator(); it.increment(error)) {
        // A failure partway through ends the walk, and the bytes counted so far are returned.
        if (error) break;
        const fs::path& item = it->path();
        const std::string name = item.filename().string();
        struct stat info {};
        // lstat does not follow links, so a link is neither a directory nor a regular file here
        // and adds nothing.
        if (::lstat(item.c_str(), &info) != 0) continue;
        const bool hidden = !name.empty() && name.front() == '.';
        if (S_ISDIR(info.st_mode)) {
            // Hidden folders and packages nested inside this one are not counted.
            if (hidden || item.extension() == ".brivelproj") it.disable_recursion_pending();
            continue;
        }
        if (hidden || !S_ISREG(info.st_mode)) continue;
        // st_blocks counts 512-byte units: a 100-byte file in 8 blocks counts as 4096 bytes.
        const qint64 allocated = qint64(info.st_blocks) * 512;
        // When no blocks are reported, the logical size is counted instead.
        total += allocated > 0 ? allocated : qint64(info.st_size);
    }
    return total;
}

RecordingRecoveryState RecordingsLibrary::recoveryState(const QString& package) {
    try {
        // The journal's lifecycle decides the state: only a finalized take is normal, and a
        // recovered one is marked as such.
        switch (ProjectStore().loadRecordingJournal(toPath(package)).lifecycle) {
        case ProjectLifecycle::finalized: return RecordingRecoveryState::normal;
        case ProjectLifecycle::recovered: return RecordingRecoveryState::recovered;
        case ProjectLifecycle::recording:
        case ProjectLifecycle::paused:
        case ProjectLifecycle::finalizing:
        case ProjectLifecycle::failed: return RecordingRecoveryState::interrupted;
        }
    } catch (...) {
    }
    // The journal could not be read. If the file exists the take is still treated as interrupted;
    // only its absence means normal.
    std::error_code error;
    const bool exists = fs::exists(fs::symlink_status(toPath(package) / ProjectStore::recordingJournalFileName, error));
    return exists ? RecordingRecoveryState::interrupted : RecordingRecoveryState::normal;
}

RecordingDamage RecordingsLibrary::damage(const QString& package) {
    try {
        // Reached only when the listing could not read the manifest, so the error is loaded again
        // here to classify it.
        ProjectStore().loadManifest(toPath(package));
        return RecordingDamage::none;
    } catch (const ProjectStoreError& error) {
        std::error_code ignored;
        const fs::path path = toPath(package);
        // symlink_status does not follow links, so a link named like the file counts as present.
        const bool hasManifest = fs::exists(fs::symlink_status(path / ProjectStore::manifestFileName, ignored));
        const bool hasJournal = fs::exists(fs::symlink_status(path / ProjectStore::recordingJournalFileName, ignored));
        // No manifest yet but a journal: a take under way or to be recovered, not damage.
        if (error.kind() == ProjectStoreError::Kind::notAProject && !hasManifest) {
            return hasJournal ? RecordingDamage::none : RecordingDamage::notARecording;
        }
        // Any other store error, or a manifest present but unreadable, is damage.
        return RecordingDamage::unreadableProject;
    } catch (...) {
        return RecordingDamage::unreadableProject;
    }
}

std::vector<RecordingEntry> RecordingsLibrary::allEntries(const QString& folder) {
    const QDir dir(folder);
    // An empty canonical path means the folder is missing or cannot be resolved: an empty list,
    // never a failure.
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    if (canonicalFolder.isEmpty()) return {};
    // QDir leaves hidden items out unless asked for them.
    const QFileInfoList items = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                                  QDir::Name);
    struct Item {
        QString path;
        QDateTime date;
    };
    std::vector<Item> packages;
    for (const QFileInfo& item : items) {
        // Both checks are needed: a plain file with the suffix fails isPackageDirectory(), and a
        // directory without the suffix fails the name check.
        if (!hasPackageExtension(item.fileName()) || !isPackageDirectory(item, canonicalFolder)) continue;
        const QString path = dir.absoluteFilePath(item.fileName());
        // Each package's date is computed once, before sorting, so the comparator does no disk
        // access.
        packages.push_back({path, sortDate(path)});
    }
    // A stable sort keeps the name order from entryInfoList for packages with equal dates.
    std::stable_sort(packages.begin(), packages.end(), [](const Item& a, const Item& b) {
        // An invalid date (no name time, no modification time) sorts after every real one.
        if (!a.date.isValid() || !b.date.isValid()) return a.date.isValid() && !b.date.isValid();
        return a.date > b.date;
    });

    const QLocale locale = BrivelL10n::formattingLocale();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // Takes made in the same minute show their seconds, so that no two read alike.
    std::map<QString, int> minutes;
    // Counts each minute-precision text: two takes that both read "Mar 5, 2:15 PM" give a count of
    // 2.
    for (const Item& item : packages) ++minutes[formattedTitle(item.date, locale, zone)];
    std::vector<RecordingEntry> entries;
    entries.reserve(packages.size());
    for (const Item& item : packages) {
        const std::optional<ProjectManifest> manifest = readManifest(item.path);
        QString dateText = formattedTitle(item.date, locale, zone);
        // Both takes of a shared minute switch to seconds, e.g. "2:15:07 PM" and "2:15:41 PM".
        if (minutes[dateText] > 1) dateText = formattedTitle(item.date, locale, zone, true);
        QString title = trimmedDisplayName(manifest);
        if (title.isEmpty()) title = unnamedTitle(item.path, dateText);
        std::optional<double> duration;
        if (manifest) duration = manifest->durationSeconds;
        // The entry's id is the package's file URL, which the model's selection matches on.
        RecordingEntry& entry = entries.emplace_back(QUrl::fromLocalFile(item.path), title, duration, dateText,
                                                     packageSize(item.path), recoveryState(item.path));
        // An entry gets a damage kind only without a manifest; with one, its missing media are
        // looked up instead.
        if (!manifest) entry.damage = damage(item.path);
        else entry.missingParts = MissingMedia::parts(toPath(item.path), *manifest);
    }
    return entries;
}

std::vector<RecordingEntry> RecordingsLibrary::entries(const QString& folder) {
    std::vector<RecordingEntry> all = allEntries(folder);
    // Sorting newest first before truncating keeps the most recent displayLimit takes.
    if (all.size() > size_t(displayLimit)) all.resize(displayLimit);
    return all;
}

QString RecordingsLibrary::displayTitle(const QString& package) {
    const QString name = trimmedDisplayName(readManifest(package));
    return name.isEmpty() ? unnamedTitle(package, formattedTitle(sortDate(package))) : name;
}

void RecordingsLibrary::readDisplayTitle(const QString& package, QObject* context,
                                         std::function<void(const QString&)> done) {
    // Only the package path is captured, so the worker touches no caller state.
    BackgroundJobs::run(context, [package] { return displayTitle(package); }, std::move(done));
}

QString RecordingsLibrary::formattedTitle(const QDateTime& date) {
    return formattedTitle(date, BrivelL10n::formattingLocale(), QTimeZone::systemTimeZone());
}

QString RecordingsLibrary::formattedTitle(const QDateTime& date, const QLocale& locale, const QTimeZone& timeZone,
                                          bool withSeconds) {
    // An invalid date is shown as the epoch converted to the given zone rather than as empty text.
    const QDateTime local = (date.isValid() ? date : QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)).toTimeZone(timeZone);
    // Day and abbreviated month in the locale's order: the order of its short date format.
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    // Compares where 'M' and 'd' first appear: "M/d/yy" gives 0 < 2, month first; "dd.MM.yy" gives
    // 3 < 0 false, day first.
    const bool monthFirst = shortDate.indexOf(u'M') < shortDate.indexOf(u'd');
    const QString dayMonth = locale.toString(local.date(), monthFirst ? QStringLiteral("MMM d") : QStringLiteral("d MMM"));
    // Hours in the locale's 12- or 24-hour convention, without a leading zero where it has none,
    // and minutes: some locales' short time (the C locale's) carries seconds too, which go.
    QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
    // Drops a seconds field with its separator: "HH:mm:ss" becomes "HH:mm".
    timeFormat.remove(QRegularExpression(QStringLiteral("[:.]s+")));
    // Seconds follow the minutes field: "h:mm AP" becomes "h:mm:ss AP".
    if (withSeconds) timeFormat.replace(QRegularExpression(QStringLiteral("(m+)")), QStringLiteral("\\1:ss"));
    const QString time = locale.toString(local.time(), timeFormat);
    return dayMonth + QStringLiteral(", ") + time;
}

Result<void, LibraryFileError> RecordingsLibrary::rename(const QString& package, const QString& title) {
    const QString trimmed = title.trimmed();
    // A blank title and an unreadable manifest both report invalidFileName, leaving project.json
    // untouched.
    if (trimmed.isEmpty()) return fail(LibraryFileError{LibraryFileError::Kind::invalidFileName, {}});
    std::optional<ProjectManifest> manifest = readManifest(package);
    if (!manifest) return fail(LibraryFileError{LibraryFileError::Kind::invalidFileName, {}});
    manifest->displayName = trimmed.toStdString();
    try {
        // The store's durable write: a crash leaves the old manifest or the new one, never a mix.
        ProjectStore().saveManifest(*manifest, toPath(package));
    } catch (const std::exception& error) {
        // The exception's message is passed on as the error text.
        return fail(LibraryFileError{LibraryFileError::Kind::writeUnknown, QString::fromUtf8(error.what())});
    }
    return {};
}

Result<void, LibraryFileError> RecordingsLibrary::moveToTrash(const QString& package) {
    // Only paths ending in ".brivelproj" are ever trashed or deleted.
    if (!hasPackageExtension(package)) return fail(LibraryFileError{LibraryFileError::Kind::noSuchFile, {}});
    QFile item(package);
    if (!item.moveToTrash()) {
        return fail(LibraryFileError{LibraryFileError::Kind::writeUnknown, item.errorString()});
    }
    return {};
}

Result<void, LibraryFileError> RecordingsLibrary::deletePermanently(const QString& package) {
    if (!hasPackageExtension(package)) return fail(LibraryFileError{LibraryFileError::Kind::noSuchFile, {}});
    std::error_code error;
    // remove_all never follows links: a link inside the package is removed, not its target.
    fs::remove_all(toPath(package), error);
    // On failure, part of the package may already be removed; the message describes the first
    // error.
    if (error) return fail(LibraryFileError{LibraryFileError::Kind::writeUnknown, QString::fromStdString(error.message())});
    return {};
}

QString RecordingsLibrary::formattedFileSize(qint64 bytes) {
    // The thresholds are decimal: 2,400,000,000 bytes is 2.4 GB and 1,500,000 bytes is 1.5 MB.
    if (bytes > 999'999'999) {
        return BrivelL10n::format(QStringLiteral("library.sizeGB"), {double(bytes) / 1'000'000'000.0});
    }
    if (bytes > 999'999) {
        return BrivelL10n::format(QStringLiteral("library.sizeMB"), {double(bytes) / 1'000'000.0});
    }
    // Kilobytes are rounded to whole units: 1,500 bytes gives 2 kB.
    const qint64 kilobytes = qint64(std::llround(double(bytes) / 1000.0));
    return BrivelL10n::format(QStringLiteral("library.sizeKB"), {kilobytes});
}

QString RecordingsLibrary::formattedDuration(double seconds) {
    const long long total = ShownNumber::wholeSeconds(seconds);
    // Under an hour it reads minutes:seconds, 75 s as "1:15"; beyond that 3725 s reads "1:02:05".
    if (total < 3600) return QString::asprintf("%lld:%02lld", total / 60, total % 60);
    return QString::asprintf("%lld:%02lld:%02lld", total / 3600, (total / 60) % 60, total % 60);
}

}  // namespace brivel
