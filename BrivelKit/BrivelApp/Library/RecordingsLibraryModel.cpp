/*
 * Decides which library entries a search shows and which a selection covers, and totals them, all
 * as pure functions over the entries passed in. filtered() compares searchKey() of the query with
 * that of each title and date text. selectedVisibleEntries() applies the search first and the
 * selection second, so hidden entries are never selected. No state is kept between calls.
 */
#include "RecordingsLibraryModel.h"

namespace brivel {

QString RecordingsLibraryModel::searchKey(const QString& text) {
    // Decomposed, the diacritics are combining marks of their own (ё is е and a diaeresis).
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString key;
    key.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing) {
            continue;
        }
        key.append(c);
    }
    // Case folding follows the mark removal, so "CAFÉ" and "cafe" both become "cafe".
    return key.toCaseFolded();
}

std::vector<RecordingEntry> RecordingsLibraryModel::filtered(const std::vector<RecordingEntry>& entries,
                                                             const QString& query) {
    const QString trimmed = query.trimmed();
    // A blank query returns a copy of every entry.
    if (trimmed.isEmpty()) return entries;
    const QString needle = searchKey(trimmed);
    std::vector<RecordingEntry> shown;
    for (const RecordingEntry& entry : entries) {
        // The title is tested first; the date text lets a user find a take by its date.
        if (searchKey(entry.title).contains(needle) || searchKey(entry.dateText).contains(needle)) {
            shown.push_back(entry);
        }
    }
    return shown;
}

std::vector<RecordingEntry> RecordingsLibraryModel::selectedEntries(const std::vector<RecordingEntry>& entries,
                                                                    const QSet<QUrl>& ids) {
    std::vector<RecordingEntry> selected;
    for (const RecordingEntry& entry : entries) {
        // Ids not in the list are ignored, and the result keeps list order, not the set's order.
        if (ids.contains(entry.id)) selected.push_back(entry);
    }
    return selected;
}

std::vector<RecordingEntry> RecordingsLibraryModel::selectedVisibleEntries(const std::vector<RecordingEntry>& entries,
                                                                           const QString& query,
                                                                           const QSet<QUrl>& ids) {
    return selectedEntries(filtered(entries, query), ids);
}

LibraryStatistics RecordingsLibraryModel::statistics(const std::vector<RecordingEntry>& entries) {
    LibraryStatistics totals;
    for (const RecordingEntry& entry : entries) {
        // Every entry is counted, even one with an unknown size or duration, which adds nothing to
        // those totals.
        ++totals.recordingCount;
        if (entry.fileSizeBytes) totals.totalSizeBytes += *entry.fileSizeBytes;
        if (entry.duration) totals.totalDurationSeconds += *entry.duration;
    }
    return totals;
}

}  // namespace brivel
