#pragma once
// The recordings folder as a list of recorded projects, and the file operations on one of them.
//
// Every call reads the disk anew; nothing is cached. All operations are synchronous and may run on
// any thread; the screens list from a worker, never from the GUI thread.
//
// A folder entry counts as a recording when its name ends in ".brivelproj" (case-sensitive), it
// is not hidden, and it is a directory inside the folder: a plain file with that name, or a link
// that leads out of the folder, is not a recording and is left alone. A package whose project.json
// or recording.json is damaged is still listed (title from its date, no duration, its journal's
// state) and marked damaged, as is a folder named like a package that holds neither file.

#include "LibraryFileError.h"
#include "RecordingEntry.h"

#include "Foundation/Result.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <functional>
#include <optional>
#include <vector>

namespace brivel {

struct RecordingsLibrary {
    static constexpr int displayLimit = 8;  // entries of the short list

    // Every recording of `folder`, newest first. Never fails: a missing or unreadable folder
    // gives an empty list.
    static std::vector<RecordingEntry> allEntries(const QString& folder);
    // The first displayLimit entries of allEntries().
    static std::vector<RecordingEntry> entries(const QString& folder);
    // The title the listing would give the package.
    static QString displayTitle(const QString& package);
    // displayTitle() read on the application's thread pool (which the application waits for as it
    // ends: the title reads the settings and the locale) and handed to `done` on the GUI thread,
    // unless `context` is gone by then.
    static void readDisplayTitle(const QString& package, QObject* context, std::function<void(const QString&)> done);

    // "Mar 5, 2:15 PM" / "5 мар., 14:15": day and abbreviated month, then hour and minutes, in
    // the order and form of `locale`; with the seconds too ("Mar 5, 2:15:07 PM") when asked
    // for, to tell apart takes of the same minute.
    static QString formattedTitle(const QDateTime& date, const QLocale& locale, const QTimeZone& timeZone,
                                  bool withSeconds = false);
    // In the interface language's locale and the current time zone.
    static QString formattedTitle(const QDateTime& date);

    // Writes the trimmed title into project.json as its display name (durably).
    static Result<void, LibraryFileError> rename(const QString& package, const QString& title);
    // Moves the package to the desktop's trash.
    static Result<void, LibraryFileError> moveToTrash(const QString& package);
    // Removes the package and everything in it.
    static Result<void, LibraryFileError> deletePermanently(const QString& package);

    // Decimal units: "999 kB", "1.0 MB", "2.4 GB" (texts of "library.sizeKB/MB/GB").
    static QString formattedFileSize(qint64 bytes);
    // "1:15", "1:00:00", rounded to whole seconds, ASCII digits; a negative or non-finite
    // duration reads 0:00.
    static QString formattedDuration(double seconds);

    // The time in a recorder-given package name ("20240305-141500-…"), else the package's
    // modification time, else an invalid date (sorts last).
    static QDateTime sortDate(const QString& package);
    // Bytes on disk of the package's regular files (allocated size), hidden files and nested
    // packages left out; none when the package cannot be walked.
    static std::optional<qint64> packageSize(const QString& package);
    static RecordingRecoveryState recoveryState(const QString& package);
    static RecordingDamage damage(const QString& package);
};

}  // namespace brivel
