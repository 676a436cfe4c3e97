// Search, selection and totals over lists of recordings.
#include "BrivelApp/Library/RecordingsLibraryModel.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

// Builds a normal-state entry located at /r/<name>; size defaults to 1000 bytes and duration to 10
// seconds, and passing std::nullopt for either stands for a value that is not known, as the totals
// test does.
RecordingEntry entry(const char* name, const char* title, const char* dateText, std::optional<qint64> size = 1000,
                     std::optional<double> duration = 10) {
    return RecordingEntry(QUrl::fromLocalFile(QStringLiteral("/r/") + QLatin1String(name)), QString::fromUtf8(title),
                          duration, QString::fromUtf8(dateText), size, RecordingRecoveryState::normal);
}

// Titles in the order the entries come back, so each comparison also checks the order kept.
QStringList titles(const std::vector<RecordingEntry>& entries) {
    QStringList list;
    for (const RecordingEntry& e : entries) list << e.title;
    return list;
}

TEST(RecordingsLibraryModel, SearchIgnoresBlanksCaseAndDiacriticsAndFallsBackToTheDate) {
    const std::vector<RecordingEntry> entries{
        entry("a", "Café walkthrough", "Mar 5, 2:15 PM"),
        entry("b", "Ёлка demo", "Mar 6, 9:00 AM"),
        entry("c", "quarterly REVIEW", "Apr 1, 10:00 AM"),
    };
    struct Case {
        const char* query;
        QStringList shown;
    };
    // A query of only blanks shows everything; matching ignores case and accents, so "cafe" finds
    // "Café" and "елка" finds "Ёлка". "apr" and "mar" appear in no title, so they match only
    // through the date text.
    const Case cases[] = {
        {" \n\t ", titles(entries)},
        {"  review ", {QStringLiteral("quarterly REVIEW")}},
        {"QUARTERLY", {QStringLiteral("quarterly REVIEW")}},
        {"cafe", {QStringLiteral("Café walkthrough")}},
        {"елка", {QStringLiteral("Ёлка demo")}},
        {"apr", {QStringLiteral("quarterly REVIEW")}},
        {"mar", {QStringLiteral("Café walkthrough"), QStringLiteral("Ёлка demo")}},
        {"nothing like it", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(titles(RecordingsLibraryModel::filtered(entries, QString::fromUtf8(c.query))), c.shown);
    }
}

TEST(RecordingsLibraryModel, SelectionsKeepListOrderAndDropHiddenEntries) {
    const std::vector<RecordingEntry> entries{entry("a", "Alpha", "d"), entry("b", "Beta", "d"), entry("c", "Alpine", "d")};
    // The set is in another order and holds a URL that is in no list; results still follow the
    // list's order and the stray URL is ignored.
    const QSet<QUrl> all{entries[2].id, entries[0].id, entries[1].id, QUrl::fromLocalFile(QStringLiteral("/gone"))};
    EXPECT_EQ(titles(RecordingsLibraryModel::selectedEntries(entries, all)), titles(entries));
    // Beta is selected but hidden by the query, so only Alpha and Alpine remain.
    EXPECT_EQ(titles(RecordingsLibraryModel::selectedVisibleEntries(entries, QStringLiteral("alp"), all)),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("Alpine")}));
}

TEST(RecordingsLibraryModel, TotalsCountEveryEntryAndSumWhatIsKnown) {
    // An empty list gives a count of zero, zero bytes and 0.0 seconds.
    EXPECT_EQ(RecordingsLibraryModel::statistics({}), (LibraryStatistics{0, 0, 0.0}));
    const std::vector<RecordingEntry> entries{entry("a", "A", "d", 1500, 10.5), entry("b", "B", "d", std::nullopt, 4),
                                              entry("c", "C", "d", 2500, std::nullopt)};
    // All three entries are counted though one size and one duration are unknown; bytes 1500 +
    // 2500 = 4000 and seconds 10.5 + 4 = 14.5.
    EXPECT_EQ(RecordingsLibraryModel::statistics(entries), (LibraryStatistics{3, 4000, 14.5}));
}

}  // namespace
}  // namespace brivel
