/*
 * Builds the texts a library card shows for one recording. subtitle joins the date and the
 * formatted size, and the badge, damage and missing-parts sentences are looked up by key. Each of
 * these gives none when there is nothing to say.
 */
#include "RecordingEntry.h"

#include "RecordingsLibrary.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/ShownNumber.h"

namespace brivel {

RecordingEntry::RecordingEntry(QUrl url, QString title, std::optional<double> duration, QString dateText,
                               std::optional<qint64> fileSizeBytes, RecordingRecoveryState recoveryState)
    : id(url),
      url(std::move(url)),
      title(std::move(title)),
      duration(duration),
      dateText(std::move(dateText)),
      fileSizeBytes(fileSizeBytes),
      recoveryState(recoveryState) {}

QString RecordingEntry::subtitle() const {
    QStringList parts;
    // A take titled by its date does not show the date twice; with no known size as well, the
    // subtitle is empty.
    if (title != dateText) parts << dateText;
    if (fileSizeBytes) parts << RecordingsLibrary::formattedFileSize(*fileSizeBytes);
    return parts.join(QStringLiteral(" \u00B7 "));
}

std::optional<QString> RecordingEntry::recoveryBadge() const {
    switch (recoveryState) {
    case RecordingRecoveryState::normal: return std::nullopt;
    case RecordingRecoveryState::recovered: return BrivelL10n::tr(QStringLiteral("library.recovered"));
    case RecordingRecoveryState::interrupted: return BrivelL10n::tr(QStringLiteral("library.interrupted"));
    }
    // Reached only for a value outside the enum.
    return std::nullopt;
}

std::optional<QString> RecordingEntry::damageText() const { return recordingDamageText(damage); }

std::optional<QString> RecordingEntry::missingText() const {
    if (missingParts.empty()) return std::nullopt;
    // Times of the recording, as its card's duration counts them.
    return BrivelL10n::format(QStringLiteral("library.missingParts"), {ShownNumber::spans(missingParts)});
}

// The same sentence serves every place that refuses to open a damaged package.
std::optional<QString> recordingDamageText(RecordingDamage damage) {
    switch (damage) {
    case RecordingDamage::none: return std::nullopt;
    case RecordingDamage::unreadableProject: return BrivelL10n::tr(QStringLiteral("library.damagedProject"));
    case RecordingDamage::notARecording: return BrivelL10n::tr(QStringLiteral("library.errorNotARecording"));
    }
    // Reached only for a value outside the enum.
    return std::nullopt;
}

}  // namespace brivel
