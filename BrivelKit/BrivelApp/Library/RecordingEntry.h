#pragma once
// One project package of the recordings folder as the library shows it.

#include "RecordingRecoveryState.h"

#include "EditModel/TimeRange.h"

#include <QString>
#include <QUrl>

#include <optional>
#include <vector>

namespace brivel {

// Why a listed package cannot be opened as a recording. Such a package is shown, marked, and
// left alone on disk: only the user deletes it.
enum class RecordingDamage {
    none,
    unreadableProject,  // project.json is there but cannot be read (cut short, not a manifest)
    notARecording,      // neither project.json nor recording.json: a folder named like a package
};

// The localized sentence that says why a package with this damage cannot be opened; none for
// an undamaged one. Every road that opens a recording refuses a damaged one with it.
std::optional<QString> recordingDamageText(RecordingDamage damage);

struct RecordingEntry {
    QUrl id;  // always equal to url
    QUrl url;  // file URL of the package, without a trailing slash
    // The user's title; else a folder not named by the recorder is titled by its name, and a
    // take by dateText.
    QString title;
    std::optional<double> duration;  // seconds; none when project.json cannot be read
    QString dateText;
    std::optional<qint64> fileSizeBytes;  // bytes on disk; none when the package cannot be walked
    RecordingRecoveryState recoveryState = RecordingRecoveryState::normal;
    RecordingDamage damage = RecordingDamage::none;
    // Parts of the recording (session seconds) whose media files are gone; it still opens.
    std::vector<TimeRange> missingParts;

    RecordingEntry() = default;
    RecordingEntry(QUrl url, QString title, std::optional<double> duration, QString dateText,
                   std::optional<qint64> fileSizeBytes, RecordingRecoveryState recoveryState);

    QString path() const { return url.toLocalFile(); }
    // dateText (unless it is the title already), then " · " and the formatted size when the
    // size is known.
    QString subtitle() const;
    // The localized badge of a recovered or interrupted take; none for a normal one.
    std::optional<QString> recoveryBadge() const;
    // The localized sentence that says why a damaged package cannot be opened; none when it can.
    std::optional<QString> damageText() const;
    // The localized sentence that says which parts are missing from a take that still opens;
    // none when nothing is missing.
    std::optional<QString> missingText() const;
    // Damaged either way: it cannot be opened, or parts of it are missing.
    bool isDamaged() const { return damage != RecordingDamage::none || !missingParts.empty(); }

    bool operator==(const RecordingEntry&) const = default;
};

}  // namespace brivel
