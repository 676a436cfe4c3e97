// The library screen's model: listing off the GUI thread, search and selection, deletion, rename.
#include "LibraryFixtures.h"

#include "BrivelApp/Library/LibraryScreenModel.h"
#include "BrivelApp/Library/RecordingsLibrary.h"
#include "BrivelApp/AppCore/BrivelL10n.h"

#include <QAbstractItemModelTester>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace brivel {
namespace {

using test::makePackage;

class LibraryScreenModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("english"));
        for (const char* name : {"20240301-100000-aaaaaaaa.brivelproj", "20240302-100000-bbbbbbbb.brivelproj",
                                 "20240303-100000-cccccccc.brivelproj"}) {
            makePackage(folder.path(), {.name = QLatin1String(name)});
        }
        for (auto [name, title] : {std::pair{"20240301-100000-aaaaaaaa.brivelproj", "Alpha"},
                                   std::pair{"20240302-100000-bbbbbbbb.brivelproj", "Beta"},
                                   std::pair{"20240303-100000-cccccccc.brivelproj", "Alpine"}}) {
            ASSERT_TRUE(RecordingsLibrary::rename(folder.filePath(QLatin1String(name)), QLatin1String(title)));
        }
        model.setDirectory(folder.path());
    }
    void TearDown() override { QSettings().remove(BrivelL10n::languageSettingsKey()); }

    void reloadAndWait() {
        QSignalSpy done(&model, &LibraryScreenModel::reloaded);
        model.reload();
        ASSERT_TRUE(done.wait(5000));
    }
    QStringList shownTitles() const {
        QStringList titles;
        for (const RecordingEntry& e : model.recordings()->entries()) titles << e.title;
        return titles;
    }
    QUrl idOf(const QString& title) const {
        for (const RecordingEntry& e : model.allEntries()) {
            if (e.title == title) return e.id;
        }
        return {};
    }

    QTemporaryDir folder;
    LibraryScreenModel model;
    QAbstractItemModelTester tester{model.recordings(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(LibraryScreenModelTest, ListsOnAWorkerAndAppliesOnlyTheNewestReload) {
    EXPECT_TRUE(model.isLoading());
    QSignalSpy applied(&model, &LibraryScreenModel::reloaded);
    model.reload();
    model.reload();
    ASSERT_TRUE(applied.wait(5000));
    QTest::qWait(200);
    EXPECT_EQ(applied.count(), 1) << "the first reload's result is discarded";
    EXPECT_FALSE(model.isLoading());
    EXPECT_EQ(shownTitles(), (QStringList{QStringLiteral("Alpine"), QStringLiteral("Beta"), QStringLiteral("Alpha")}));

    // A new folder token lists again; its first value does nothing.
    QSignalSpy again(&model, &LibraryScreenModel::reloaded);
    model.setRefreshToken(1);
    ASSERT_TRUE(again.wait(5000));
}

TEST_F(LibraryScreenModelTest, SearchNarrowsTheSelectionForGood) {
    reloadAndWait();
    model.toggleSelecting();
    model.selectAll();
    EXPECT_EQ(model.selectedCount(), 3);
    model.setQuery(QStringLiteral("alp"));
    EXPECT_EQ(model.visibleCount(), 2);
    EXPECT_EQ(model.selectedCount(), 2);
    model.setQuery(QString());
    EXPECT_EQ(model.selectedCount(), 2);
    EXPECT_FALSE(model.selectedIds().contains(idOf(QStringLiteral("Beta"))));

    model.clearSelection();
    model.setQuery(QStringLiteral("alp"));
    model.selectAll();
    EXPECT_EQ(model.selectedCount(), 2) << "select all takes only the visible recordings";
    model.toggleSelecting();
    EXPECT_EQ(model.selectedCount(), 0);
}

TEST_F(LibraryScreenModelTest, DeletionAsksOnceThenEndsSelectionAndLists) {
    reloadAndWait();
    model.toggleSelecting();
    model.toggleSelection(idOf(QStringLiteral("Alpha")));
    model.toggleSelection(idOf(QStringLiteral("Beta")));
    model.requestSelectedDeletion();
    ASSERT_TRUE(model.deletionIsPresented());
    EXPECT_EQ(model.deletionTitle(), QStringLiteral("Delete 2 recordings?"));
    EXPECT_TRUE(model.deletePermanentlyTitle().startsWith(QStringLiteral("Delete permanently and free ")));
    model.dismissDeletion();
    EXPECT_FALSE(model.deletionIsPresented());

    // One card's delete button while selecting: only that recording, and selection mode ends.
    model.requestDeletion(idOf(QStringLiteral("Beta")));
    EXPECT_EQ(model.deletionTitle(), QStringLiteral("Delete this recording?"));
    QSignalSpy listed(&model, &LibraryScreenModel::reloaded);
    model.deletePending(true);
    EXPECT_FALSE(model.isSelecting());
    EXPECT_EQ(model.selectedCount(), 0);
    ASSERT_TRUE(listed.wait(5000));
    EXPECT_EQ(shownTitles(), (QStringList{QStringLiteral("Alpine"), QStringLiteral("Alpha")}));
    EXPECT_TRUE(model.errorMessage().isEmpty());
}

TEST_F(LibraryScreenModelTest, RenameActsOnDiskAndReportsFailure) {
    reloadAndWait();
    QSignalSpy listed(&model, &LibraryScreenModel::reloaded);
    model.rename(idOf(QStringLiteral("Beta")), QStringLiteral("Gamma"));
    ASSERT_TRUE(listed.wait(5000));
    EXPECT_TRUE(shownTitles().contains(QStringLiteral("Gamma")));

    QSignalSpy changed(&model, &LibraryScreenModel::stateChanged);
    model.rename(idOf(QStringLiteral("Gamma")), QStringLiteral("   "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.errorMessage().isEmpty(); }, 5000));
    EXPECT_EQ(model.errorMessage(), BrivelL10n::tr(QStringLiteral("library.errorInvalidName")));
    model.dismissError();
    EXPECT_TRUE(model.errorMessage().isEmpty());
}

TEST(LibraryGridLayout, ColumnsForWidth) {
    const std::pair<double, int> cases[] = {{0, 1}, {563, 1}, {564, 2}, {823, 2}, {824, 3}, {1084, 4}, {1344, 5}};
    for (const auto& [width, columns] : cases) EXPECT_EQ(LibraryScreenModel::columnCount(width), columns) << width;
}

}  // namespace
}  // namespace brivel
