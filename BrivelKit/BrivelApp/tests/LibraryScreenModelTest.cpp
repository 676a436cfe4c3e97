// The library screen's model: listing off the GUI thread, search and selection, deletion, rename.
#include "LibraryFixtures.h"

#include "BrivelApp/Library/LibraryScreenModel.h"
#include "BrivelApp/Library/RecordingsLibrary.h"
#include "BrivelApp/AppCore/BrivelL10n.h"

#include <QAbstractItemModelTester>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

namespace brivel {
namespace {

using test::makePackage;

// Every test starts from three finished packages renamed to Alpha, Beta and Alpine, with English
// forced so that texts compare exactly. The members are declared folder, model, tester: the tester
// wraps the model's list, so it is built after the model and destroyed before it. In Fatal mode
// any breach of the item-model contract ends the test.
class LibraryScreenModelTest : public ::testing::Test {
protected:
    // The language is set and announced before anything reads a text. The packages use the fixture
    // defaults: a manifest, a finalized journal and 12 seconds.
    void SetUp() override {
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("english"));
        BrivelL10n::languageSettingChanged();
        for (const char* name : {"20240301-100000-aaaaaaaa.brivelproj", "20240302-100000-bbbbbbbb.brivelproj",
                                 "20240303-100000-cccccccc.brivelproj"}) {
            makePackage(folder.path(), {.name = QLatin1String(name)});
        }
        // Titles are renamed on disk before the model sees the folder. They are chosen so that
        // "alp" matches two of them and not Beta, which the search test relies on.
        for (auto [name, title] : {std::pair{"20240301-100000-aaaaaaaa.brivelproj", "Alpha"},
                                   std::pair{"20240302-100000-bbbbbbbb.brivelproj", "Beta"},
                                   std::pair{"20240303-100000-cccccccc.brivelproj", "Alpine"}}) {
            ASSERT_TRUE(RecordingsLibrary::rename(folder.filePath(QLatin1String(name)), QLatin1String(title)));
        }
        // Pointed at the folder last, once titles are on disk; the first test still sees isLoading
        // right after this, so the listing it starts runs in the background.
        model.setDirectory(folder.path());
    }
    // The key is removed so that later tests start without a stored language, and the change is
    // announced again so that cached texts follow.
    void TearDown() override {
        QSettings().remove(BrivelL10n::languageSettingsKey());
        BrivelL10n::languageSettingChanged();
    }

    // The spy exists before reload(), so a listing that finishes at once is still caught; five
    // seconds bound the wait.
    void reloadAndWait() {
        QSignalSpy done(&model, &LibraryScreenModel::reloaded);
        model.reload();
        ASSERT_TRUE(done.wait(5000));
    }
    // Reads the visible, filtered and ordered list, unlike idOf, which searches allEntries and so
    // also finds recordings the query hides.
    QStringList shownTitles() const {
        QStringList titles;
        for (const RecordingEntry& e : model.recordings()->entries()) titles << e.title;
        return titles;
    }
    // An empty QUrl comes back when no entry has that title.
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

// Two reloads back to back must leave a single applied result, from the second one.
TEST_F(LibraryScreenModelTest, ListsOnAWorkerAndAppliesOnlyTheNewestReload) {
    EXPECT_TRUE(model.isLoading());
    QSignalSpy applied(&model, &LibraryScreenModel::reloaded);
    model.reload();
    model.reload();
    ASSERT_TRUE(applied.wait(5000));
    // Gives the older reload's result time to arrive, so a second emission would be counted here.
    QTest::qWait(200);  // room for the first reload's result, which must not be applied
    EXPECT_EQ(applied.count(), 1) << "the first reload's result is discarded";
    EXPECT_FALSE(model.isLoading());
    // Newest first, which is the reverse of the package names' order: cccc titled Alpine, bbbb
    // Beta, aaaa Alpha.
    EXPECT_EQ(shownTitles(), (QStringList{QStringLiteral("Alpine"), QStringLiteral("Beta"), QStringLiteral("Alpha")}));

    // A new folder token lists again; its first value does nothing.
    QSignalSpy again(&model, &LibraryScreenModel::reloaded);
    // A token different from the current one starts a new listing, which the spy waits for.
    model.setRefreshToken(1);
    ASSERT_TRUE(again.wait(5000));
}

// Hiding a selected recording drops it from the selection, and clearing the query does not bring
// it back.
TEST_F(LibraryScreenModelTest, SearchNarrowsTheSelectionForGood) {
    reloadAndWait();
    model.toggleSelecting();
    model.selectAll();
    EXPECT_EQ(model.selectedCount(), 3);
    // Lowercase "alp" matches Alpha and Alpine, so matching ignores case; Beta leaves both the
    // visible rows and the selection.
    model.setQuery(QStringLiteral("alp"));
    EXPECT_EQ(model.visibleCount(), 2);
    EXPECT_EQ(model.selectedCount(), 2);
    model.setQuery(QString());
    EXPECT_EQ(model.selectedCount(), 2);
    EXPECT_FALSE(model.selectedIds().contains(idOf(QStringLiteral("Beta"))));

    // Second half: with the query set, select all takes only the two visible rows, and leaving
    // selection mode empties the selection.
    model.clearSelection();
    model.setQuery(QStringLiteral("alp"));
    model.selectAll();
    EXPECT_EQ(model.selectedCount(), 2) << "select all takes only the visible recordings";
    model.toggleSelecting();
    EXPECT_EQ(model.selectedCount(), 0);
}

// Two selected recordings give a plural question; dismissing clears the request without deleting
// anything.
TEST_F(LibraryScreenModelTest, DeletionAsksOnceThenEndsSelectionAndLists) {
    reloadAndWait();
    model.toggleSelecting();
    model.toggleSelection(idOf(QStringLiteral("Alpha")));
    model.toggleSelection(idOf(QStringLiteral("Beta")));
    model.requestSelectedDeletion();
    ASSERT_TRUE(model.deletionIsPresented());
    EXPECT_EQ(model.deletionTitle(), QStringLiteral("Delete 2 recordings?"));
    // Only the prefix is compared, because the size that follows depends on the package sizes.
    EXPECT_TRUE(model.deletePermanentlyTitle().startsWith(QStringLiteral("Delete permanently and free ")));
    model.dismissDeletion();
    EXPECT_FALSE(model.deletionIsPresented());

    // One card's delete button while selecting: only that recording, and selection mode ends.
    model.requestDeletion(idOf(QStringLiteral("Beta")));
    // The card's own request replaces the two selected ids with this single one.
    EXPECT_EQ(model.deletionTitle(), QStringLiteral("Delete this recording?"));
    QSignalSpy listed(&model, &LibraryScreenModel::reloaded);
    // Selection mode and the selection end synchronously, before the relisting signal arrives.
    model.deletePending(true);
    EXPECT_FALSE(model.isSelecting());
    EXPECT_EQ(model.selectedCount(), 0);
    ASSERT_TRUE(listed.wait(5000));
    // Beta is gone and the other two keep their newest-first order.
    EXPECT_EQ(shownTitles(), (QStringList{QStringLiteral("Alpine"), QStringLiteral("Alpha")}));
    EXPECT_TRUE(model.errorMessage().isEmpty());
}

// A valid rename is written to disk and relisted; a blank one is refused with a localized error.
TEST_F(LibraryScreenModelTest, RenameActsOnDiskAndReportsFailure) {
    reloadAndWait();
    QSignalSpy listed(&model, &LibraryScreenModel::reloaded);
    // The model lists again after the rename, so the new title shows up in the visible list.
    model.rename(idOf(QStringLiteral("Beta")), QStringLiteral("Gamma"));
    ASSERT_TRUE(listed.wait(5000));
    EXPECT_TRUE(shownTitles().contains(QStringLiteral("Gamma")));

    QSignalSpy changed(&model, &LibraryScreenModel::stateChanged);
    // Three spaces are not a usable name. The error is set asynchronously, so the test polls for
    // it instead of checking at once.
    model.rename(idOf(QStringLiteral("Gamma")), QStringLiteral("   "));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.errorMessage().isEmpty(); }, 5000));
    // Compared with the translation of the key, so the check follows the current language.
    EXPECT_EQ(model.errorMessage(), BrivelL10n::tr(QStringLiteral("library.errorInvalidName")));
    model.dismissError();
    EXPECT_TRUE(model.errorMessage().isEmpty());
}

// Columns step up every 260 px from 564: two at 564, three at 824, four at 1084, five at 1344. The
// screen test's 1100 px therefore gives four, and a zero width still gives one.
TEST(LibraryGridLayout, ColumnsForWidth) {
    const std::pair<double, int> cases[] = {{0, 1}, {563, 1}, {564, 2}, {823, 2}, {824, 3}, {1084, 4}, {1344, 5}};
    for (const auto& [width, columns] : cases) EXPECT_EQ(LibraryScreenModel::columnCount(width), columns) << width;
}

TEST_F(LibraryScreenModelTest, DamagedPackagesAreMarkedExplainedAndNeverOpenedOrRemoved) {
    // A manifest cut short by a crash, and a folder of someone else's that is named like a package.
    const QString truncated = makePackage(folder.path(), {.name = QStringLiteral("20240304-100000-dddddddd.brivelproj"),
                                                          .lifecycle = ProjectLifecycle::finalized});
    // Halving project.json leaves JSON that no longer parses, as a crash during a write could.
    const QByteArray manifest = test::readFile(truncated + QStringLiteral("/project.json"));
    test::writeFile(truncated + QStringLiteral("/project.json"), manifest.left(manifest.size() / 2));
    // A folder whose name ends with the package extension but holds unrelated files.
    const QString foreign = folder.filePath(QStringLiteral("Holiday photos.brivelproj"));
    QDir().mkpath(foreign);
    test::writeFile(foreign + QStringLiteral("/beach.jpg"), "not ours");
    // A take still under way has no manifest yet: it is not damaged.
    const QString underWay = makePackage(folder.path(), {.name = QStringLiteral("20240305-100000-eeeeeeee.brivelproj"),
                                                         .lifecycle = ProjectLifecycle::recording, .manifest = false});

    // Both languages run against the same packages, so the damage texts are checked in each
    // translation.
    for (const auto& [language, damagedText, foreignText] :
         {std::tuple{"english", "The project file of this recording is damaged, so it cannot be opened. Its files are kept.",
                     "This item is not a Brivel recording."},
          std::tuple{"russian", "Файл проекта этой записи повреждён, поэтому её нельзя открыть. Файлы записи сохранены.",
                     "Это не запись Brivel."}}) {
        SCOPED_TRACE(language);
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QLatin1String(language));
        BrivelL10n::languageSettingChanged();
        reloadAndWait();
        std::map<QString, RecordingEntry> byPath;
        for (const RecordingEntry& entry : model.allEntries()) byPath[entry.path()] = entry;
        // The three packages from SetUp, plus the truncated, foreign and under-way ones.
        ASSERT_EQ(byPath.size(), 6u);
        EXPECT_EQ(byPath[truncated].damage, RecordingDamage::unreadableProject);
        EXPECT_EQ(byPath[truncated].recoveryState, RecordingRecoveryState::normal);  // its journal says finished
        // With the manifest unreadable, no duration is known.
        EXPECT_FALSE(byPath[truncated].duration);
        EXPECT_EQ(byPath[foreign].damage, RecordingDamage::notARecording);
        EXPECT_EQ(byPath[underWay].damage, RecordingDamage::none);
        // A journal in the recording state with no manifest marks the take as interrupted, not
        // damaged.
        EXPECT_EQ(byPath[underWay].recoveryState, RecordingRecoveryState::interrupted);

        // Finds the truncated package's row in the visible list: its distance from the start of
        // entries() is the row number.
        const QModelIndex row = model.recordings()->index(int(std::distance(
            model.recordings()->entries().begin(),
            std::find_if(model.recordings()->entries().begin(), model.recordings()->entries().end(),
                         [&](const RecordingEntry& e) { return e.path() == truncated; }))));
        EXPECT_TRUE(row.data(int(RecordingListModel::Role::isDamaged)).toBool());
        EXPECT_EQ(row.data(int(RecordingListModel::Role::damageText)).toString(), QString::fromUtf8(damagedText));

        // Opening refuses the foreign folder and the damaged package with the matching texts and
        // emits nothing; the take under way opens.
        QSignalSpy opened(&model, &LibraryScreenModel::openRequested);
        model.open(byPath[foreign].id);
        EXPECT_EQ(opened.count(), 0);
        EXPECT_EQ(model.errorMessage(), QString::fromUtf8(foreignText));
        EXPECT_EQ(model.errorTitle(), BrivelL10n::tr(QStringLiteral("library.cannotOpen")));
        model.dismissError();
        model.open(byPath[truncated].id);
        EXPECT_EQ(opened.count(), 0);
        EXPECT_EQ(model.errorMessage(), QString::fromUtf8(damagedText));
        model.dismissError();
        model.open(byPath[underWay].id);
        EXPECT_EQ(opened.count(), 1);
    }
    // After listing and opening in both languages, neither the damaged manifest nor the foreign
    // file has been removed.
    EXPECT_TRUE(QFileInfo::exists(truncated + QStringLiteral("/project.json")));
    EXPECT_TRUE(QFileInfo::exists(foreign + QStringLiteral("/beach.jpg")));
}

TEST_F(LibraryScreenModelTest, ATakeMissingPartsIsMarkedDamagedSaysWhichAndStillOpens) {
    // 20 s in 5 s chunks: the screen's second chunk is gone, the microphone's last one is empty.
    const QString package = makePackage(folder.path(), {.name = QStringLiteral("20240306-100000-ffffffff.brivelproj"),
                                                        .duration = 20});
    // Loads the saved manifest and replaces its tracks with two tracks of four chunks each, chunk
    // i covering 5i to 5(i+1) seconds.
    ProjectManifest manifest = ProjectStore().loadManifest(package.toStdString());
    std::vector<MediaTrackDescriptor> tracks;
    for (const auto& [role, folderName] : {std::pair{MediaTrackRole::screen, "screen"},
                                           std::pair{MediaTrackRole::microphone, "microphone"}}) {
        MediaTrackDescriptor track{role, {}};
        for (int i = 0; i < 4; ++i) {
            const std::string file = std::string("media/") + folderName + "-" + std::to_string(i) + ".mp4";
            track.chunks.push_back({file, i, 5.0 * i, 5.0 * (i + 1), 5.0, MediaChunkState::sealed});
            QDir().mkpath(package + QStringLiteral("/media"));
            test::writeFile(package + "/" + QString::fromStdString(file), "media");
        }
        tracks.push_back(track);
    }
    manifest.mediaTracks = tracks;
    ProjectStore().saveManifest(manifest, package.toStdString());
    // Removing screen chunk 1 loses 5–10 s; emptying microphone chunk 3 below loses 15–20 s.
    QFile::remove(package + QStringLiteral("/media/screen-1.mp4"));
    test::writeFile(package + QStringLiteral("/media/microphone-3.mp4"), {});

    for (const auto& [language, text] :
         {std::pair{"english", "Part of this recording is missing: 0:05\u20130:10, 0:15\u20130:20. It still opens, but that "
                               "part stays blank."},
          std::pair{"russian", "Часть записи потеряна: 0:05\u20130:10, 0:15\u20130:20. Запись откроется, но этот "
                               "фрагмент останется пустым."}}) {
        SCOPED_TRACE(language);
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QLatin1String(language));
        BrivelL10n::languageSettingChanged();
        reloadAndWait();
        const auto& entries = model.recordings()->entries();
        const auto it = std::find_if(entries.begin(), entries.end(), [&](const RecordingEntry& e) { return e.path() == package; });
        ASSERT_NE(it, entries.end());
        // A missing file and an empty file both count as lost parts, reported per time range in
        // order.
        EXPECT_EQ(it->missingParts, (std::vector<TimeRange>{{5, 10}, {15, 20}}));
        const QModelIndex row = model.recordings()->index(int(std::distance(entries.begin(), it)));
        EXPECT_TRUE(row.data(int(RecordingListModel::Role::isDamaged)).toBool());
        EXPECT_EQ(row.data(int(RecordingListModel::Role::damageText)).toString(), QString::fromUtf8(text));

        // What is left of it opens.
        QSignalSpy opened(&model, &LibraryScreenModel::openRequested);
        // Despite the damage, open emits openRequested and sets no error.
        model.open(it->id);
        EXPECT_EQ(opened.count(), 1);
        EXPECT_TRUE(model.errorMessage().isEmpty());
    }
}

// The desktop's file manager, as the session bus offers it.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // URIs from every ShowItems call, in the order they arrived.
    QStringList shown;
public slots:
    // Exported as a D-Bus method of the interface above; the second argument is ignored.
    void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

TEST_F(LibraryScreenModelTest, ShowInFolderSelectsThePackageInTheFileManager) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Skipped unless a session bus is connected and the test environment variable is "1", so a
    // desktop's real file manager is never driven.
    if (!bus.isConnected() || qEnvironmentVariable("BRIVEL_TEST_ENV") != QLatin1String("1")) {
        GTEST_SKIP() << "needs the private session bus of scripts/test-env";
    }
    FakeFileManager fileManager;
    // The object is registered at the interface's standard path with its slots exported, and the
    // service name is then claimed, so the model's call reaches this object.
    ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    reloadAndWait();
    const RecordingEntry entry = model.allEntries().front();
    model.revealInFileManager(entry.id);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !fileManager.shown.isEmpty(); }, 5000));
    // Exactly one URI: the package folder as a file URL.
    EXPECT_EQ(fileManager.shown, QStringList{QUrl::fromLocalFile(entry.path()).toString()});
    // Releases the name and the path so that later tests start with a free bus.
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

}  // namespace
}  // namespace brivel

#include "LibraryScreenModelTest.moc"
