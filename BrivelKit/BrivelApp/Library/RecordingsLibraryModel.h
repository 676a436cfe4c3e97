#pragma once
// Which recordings a search shows and which a selection covers: pure functions over entries.

#include "LibraryStatistics.h"
#include "RecordingEntry.h"

#include <QSet>

#include <vector>

namespace brivel {

struct RecordingsLibraryModel {
    // The entries whose title, or else date text, contains the trimmed query, ignoring case and
    // diacritics (café matches cafe, ё matches е); a blank query shows every entry. Order kept.
    static std::vector<RecordingEntry> filtered(const std::vector<RecordingEntry>& entries, const QString& query);
    // The entries whose id is in `ids`, in list order.
    static std::vector<RecordingEntry> selectedEntries(const std::vector<RecordingEntry>& entries,
                                                       const QSet<QUrl>& ids);
    // The selected entries among those the query shows.
    static std::vector<RecordingEntry> selectedVisibleEntries(const std::vector<RecordingEntry>& entries,
                                                              const QString& query, const QSet<QUrl>& ids);
    static LibraryStatistics statistics(const std::vector<RecordingEntry>& entries);

    // The text as the search compares it: case folded, diacritics removed.
    static QString searchKey(const QString& text);
};

}  // namespace brivel
