// The recordings catalogue: listing, order, titles, states, sizes, and the file operations.
#include "LibraryFixtures.h"

#include "BrivelApp/Library/RecordingsLibrary.h"
#include "BrivelApp/AppCore/BrivelL10n.h"

#include <QDateTime>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

namespace brivel {
namespace {

using test::makePackage;
using test::PackageSpec;

// Each test gets its own temporary folder, and the language setting is forced to English before
// and removed after, so date and size text compare against fixed English forms and later tests
// start from the default.
class RecordingsLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("english"));
        BrivelL10n::languageSettingChanged();
    }
    void TearDown() override {
        QSettings().remove(BrivelL10n::languageSettingsKey());
        BrivelL10n::languageSettingChanged();
    }

    QString path(const QString& name) const { return folder.filePath(name); }
    // File names only, in the order the entries came back, so comparisons also check sorting.
    static QStringList names(const std::vector<RecordingEntry>& entries) {
        QStringList list;
        for (const RecordingEntry& e : entries) list << QFileInfo(e.path()).fileName();
        return list;
    }
    // Sets access and modification time to the same whole second; with AT_SYMLINK_NOFOLLOW a
    // link's own times would change, not its target's. The ASSERT only leaves this helper, and the
    // caller keeps running.
    static void setModified(const QString& file, qint64 secondsSinceEpoch) {
        const struct timespec times[2] = {{secondsSinceEpoch, 0}, {secondsSinceEpoch, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    QTemporaryDir folder;
};

// A folder that does not exist is treated like an empty one: both give an empty list rather than a
// failure.
TEST_F(RecordingsLibraryTest, MissingOrEmptyFolderGivesNoEntries) {
    EXPECT_TRUE(RecordingsLibrary::allEntries(path(QStringLiteral("missing"))).empty());
    EXPECT_TRUE(RecordingsLibrary::allEntries(folder.path()).empty());
}

TEST_F(RecordingsLibraryTest, ListsOnlyPackagesInsideTheFolderNewestFirst) {
    makePackage(folder.path(), {.name = QStringLiteral("20240305-141500-aaaaaaaa.brivelproj")});
    makePackage(folder.path(), {.name = QStringLiteral("20240306-090000-bbbbbbbb.brivelproj")});
    // Named without a time: sorts by its modification time (2024-03-05 20:00 UTC).
    const QString demo = makePackage(folder.path(), {.name = QStringLiteral("Demo.brivelproj")});
    setModified(demo, QDateTime(QDate(2024, 3, 5), QTime(20, 0), Qt::UTC).toSecsSinceEpoch());
    // Same second: listing (name) order is kept.
    makePackage(folder.path(), {.name = QStringLiteral("20240301-100000-bbbbbbbb.brivelproj")});
    // Created after the bbbbbbbb package of the same second, yet expected before it: ties follow
    // name order, not creation order.
    makePackage(folder.path(), {.name = QStringLiteral("20240301-100000-aaaaaaaa.brivelproj")});
    // Never listed: hidden, capital extension, a plain file, a link leading out of the folder.
    makePackage(folder.path(), {.name = QStringLiteral(".20240310-100000-hidden00.brivelproj")});
    makePackage(folder.path(), {.name = QStringLiteral("20240310-100000-capitals.BRIVELPROJ")});
    test::writeFile(path(QStringLiteral("20240311-100000-plainfil.brivelproj")), "not a package");
    QTemporaryDir elsewhere;
    const QString outside = makePackage(elsewhere.path(), {.name = QStringLiteral("20240312-100000-outside0.brivelproj")});
    // A link inside the folder, named like a package but leading to one outside; it must not be
    // listed, and its target must survive.
    ASSERT_TRUE(QFile::link(outside, path(QStringLiteral("20240312-100000-outside0.brivelproj"))));

    const auto entries = RecordingsLibrary::allEntries(folder.path());
    const QStringList expectedLocal{QStringLiteral("20240306-090000-bbbbbbbb.brivelproj"),
                                    QStringLiteral("20240305-141500-aaaaaaaa.brivelproj"),
                                    QStringLiteral("20240301-100000-aaaaaaaa.brivelproj"),
                                    QStringLiteral("20240301-100000-bbbbbbbb.brivelproj")};
    QStringList got = names(entries);
    // Demo is left out of the order check; its presence is checked by the count of five below, the
    // four timed packages plus Demo.
    got.removeAll(QStringLiteral("Demo.brivelproj"));
    EXPECT_EQ(got, expectedLocal);
    EXPECT_EQ(entries.size(), 5u);
    EXPECT_TRUE(QFileInfo::exists(outside)) << "a link out of the folder is never touched";
    for (const RecordingEntry& entry : entries) {
        EXPECT_EQ(entry.id, entry.url);
        // Packages are folders, yet their URLs carry no trailing slash, and the id is the URL
        // itself.
        EXPECT_FALSE(entry.url.toString().endsWith(u'/'));
    }
    // The short list also returns all five, since five is under its limit of eight shown in the
    // next test.
    EXPECT_EQ(RecordingsLibrary::entries(folder.path()).size(), 5u);
}

TEST_F(RecordingsLibraryTest, TwelvePackagesGiveTheEightNewestInTheShortList) {
    for (int day = 1; day <= 12; ++day) {
        // Days 01 to 12, zero-padded to keep the eight-digit date at the start of each name.
        makePackage(folder.path(), {.name = QStringLiteral("202403%1-100000-abcdefgh.brivelproj").arg(day, 2, 10, QLatin1Char('0'))});
    }
    const auto shortList = RecordingsLibrary::entries(folder.path());
    // Only the eight newest are kept: days 12 down to 5.
    ASSERT_EQ(shortList.size(), 8u);
    EXPECT_TRUE(shortList.front().path().endsWith(QStringLiteral("20240312-100000-abcdefgh.brivelproj")));
    EXPECT_TRUE(shortList.back().path().endsWith(QStringLiteral("20240305-100000-abcdefgh.brivelproj")));
}

TEST_F(RecordingsLibraryTest, TitlesDurationsAndStatesComeFromTheDocuments) {
    struct Case {
        const char* name;
        PackageSpec spec;
        bool titleIsDate;
        QString title;
        std::optional<double> duration;
        RecordingRecoveryState state;
    };
    // Titles come from the trimmed display name, falling back to the date text when it is blank;
    // the lifecycle maps recovered to recovered, finalizing, failed and recording to interrupted,
    // and no journal to normal. Without a manifest the duration is unknown.
    const Case cases[] = {
        {"renamed, blanks trimmed", {.name = "20240305-141500-a1.brivelproj", .displayName = "  Demo \n"}, false, "Demo", 12.0, RecordingRecoveryState::normal},
        {"blank display name", {.name = "20240305-141501-a2.brivelproj", .displayName = " \n "}, true, {}, 12.0, RecordingRecoveryState::normal},
        {"recovered", {.name = "20240305-141502-a3.brivelproj", .lifecycle = ProjectLifecycle::recovered}, true, {}, 12.0, RecordingRecoveryState::recovered},
        {"finalizing", {.name = "20240305-141503-a4.brivelproj", .lifecycle = ProjectLifecycle::finalizing}, true, {}, 12.0, RecordingRecoveryState::interrupted},
        {"failed", {.name = "20240305-141504-a5.brivelproj", .lifecycle = ProjectLifecycle::failed}, true, {}, 12.0, RecordingRecoveryState::interrupted},
        {"no journal", {.name = "20240305-141505-a6.brivelproj", .lifecycle = std::nullopt}, true, {}, 12.0, RecordingRecoveryState::normal},
        {"killed mid-take: journal, no manifest", {.name = "20240305-141506-a7.brivelproj", .lifecycle = ProjectLifecycle::recording, .manifest = false}, true, {}, std::nullopt, RecordingRecoveryState::interrupted},
    };
    for (const Case& c : cases) makePackage(folder.path(), c.spec);
    // Damaged documents: text that is not JSON.
    const QString damaged = makePackage(folder.path(), {.name = QStringLiteral("20240305-141507-a8.brivelproj")});
    test::writeFile(damaged + QStringLiteral("/project.json"), "{not json");
    // Both documents are unreadable; the package must still be listed.
    test::writeFile(damaged + QStringLiteral("/recording.json"), "garbage");

    const auto entries = RecordingsLibrary::allEntries(folder.path());
    // Every case plus the damaged package: nothing is skipped for bad contents.
    ASSERT_EQ(entries.size(), std::size(cases) + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto it = std::find_if(entries.begin(), entries.end(),
                                     [&](const RecordingEntry& e) { return e.path().endsWith(c.spec.name); });
        ASSERT_NE(it, entries.end());
        EXPECT_EQ(it->title, c.titleIsDate ? it->dateText : c.title);
        EXPECT_EQ(it->duration, c.duration);
        EXPECT_EQ(it->recoveryState, c.state);
        // Size is known for every case, whatever its documents hold.
        EXPECT_TRUE(it->fileSizeBytes.has_value());
    }
    // a8 carries the latest second of all the names, so it sorts first.
    const RecordingEntry& broken = entries.front();  // the newest name
    EXPECT_TRUE(broken.path().endsWith(QStringLiteral("a8.brivelproj")));
    EXPECT_EQ(broken.title, broken.dateText);
    EXPECT_FALSE(broken.duration);
    // Unreadable documents give no duration and count as interrupted, with the interrupted badge.
    EXPECT_EQ(broken.recoveryState, RecordingRecoveryState::interrupted);
    EXPECT_EQ(broken.recoveryBadge(), BrivelL10n::tr(QStringLiteral("library.interrupted")));
    EXPECT_TRUE(QFileInfo::exists(damaged + QStringLiteral("/project.json"))) << "listing never repairs or deletes";
}

// A card says its date once; takes of the same minute read apart; a folder copied in under its
// own name is titled by it.
TEST_F(RecordingsLibraryTest, UnnamedCardsAreTitledOnceAndApart) {
    // Two takes at 14:15, at 00 and 30 seconds, and one alone at 16:00: only the pair of the same
    // minute get seconds in their titles.
    makePackage(folder.path(), {.name = QStringLiteral("20240305-141500-aaaaaaaa.brivelproj")});
    makePackage(folder.path(), {.name = QStringLiteral("20240305-141530-bbbbbbbb.brivelproj")});
    makePackage(folder.path(), {.name = QStringLiteral("20240305-160000-cccccccc.brivelproj")});
    makePackage(folder.path(), {.name = QStringLiteral("Quarterly review.brivelproj")});
    const auto entries = RecordingsLibrary::allEntries(folder.path());
    ASSERT_EQ(entries.size(), 4u);
    const auto named = [&](const char* end) {
        return *std::find_if(entries.begin(), entries.end(),
                             [&](const RecordingEntry& e) { return e.path().endsWith(QLatin1String(end)); });
    };
    const RecordingEntry first = named("aaaaaaaa.brivelproj"), second = named("bbbbbbbb.brivelproj");
    EXPECT_NE(first.title, second.title);
    EXPECT_TRUE(first.title.startsWith(QStringLiteral("Mar 5, 2:15:00"))) << first.title.toStdString();
    EXPECT_TRUE(second.title.startsWith(QStringLiteral("Mar 5, 2:15:30"))) << second.title.toStdString();
    const RecordingEntry alone = named("cccccccc.brivelproj");
    EXPECT_TRUE(alone.title.startsWith(QStringLiteral("Mar 5, 4:00"))) << alone.title.toStdString();
    // The lone take shows hours and minutes only.
    EXPECT_FALSE(alone.title.contains(QStringLiteral("4:00:00")));
    for (const RecordingEntry& take : {first, second, alone}) {
        SCOPED_TRACE(take.title.toStdString());
        EXPECT_EQ(take.title, take.dateText);
        EXPECT_FALSE(take.subtitle().contains(take.dateText)) << "the date shows once";
        // For timestamp-named takes the date is the title, so the subtitle holds just the
        // formatted size.
        EXPECT_EQ(take.subtitle(), RecordingsLibrary::formattedFileSize(*take.fileSizeBytes));
    }
    const RecordingEntry foreign = named("Quarterly review.brivelproj");
    // A package named without a timestamp is titled by its folder name minus the extension, and
    // its subtitle starts with the date instead.
    EXPECT_EQ(foreign.title, "Quarterly review");
    EXPECT_TRUE(foreign.subtitle().startsWith(foreign.dateText));
    EXPECT_EQ(RecordingsLibrary::displayTitle(foreign.path()), "Quarterly review");
}

TEST_F(RecordingsLibraryTest, DateTextFollowsTheLanguageSetting) {
    // Built in the system zone, so the title reads 2:15 on any machine.
    const QDateTime date(QDate(2024, 3, 5), QTime(14, 15), QTimeZone::systemTimeZone());
    const QString english = RecordingsLibrary::formattedTitle(date);
    EXPECT_TRUE(english.startsWith(QStringLiteral("Mar 5, 2:15"))) << english.toStdString();
    QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("russian"));
    BrivelL10n::languageSettingChanged();
    const QString russian = RecordingsLibrary::formattedTitle(date);
    // Russian puts the day first and uses a 24-hour clock.
    EXPECT_TRUE(russian.startsWith(QStringLiteral("5 мар"))) << russian.toStdString();
    EXPECT_TRUE(russian.endsWith(QStringLiteral(", 14:15"))) << russian.toStdString();
    // A locale whose short time carries seconds (the C locale of a bare system) still gives hours and minutes.
    const QDateTime withSeconds(QDate(2024, 3, 5), QTime(14, 15, 7), QTimeZone::utc());
    // With the C locale and UTC passed in, the seconds of 14:15:07 are dropped.
    const QString plain = RecordingsLibrary::formattedTitle(withSeconds, QLocale::c(), QTimeZone::utc());
    EXPECT_TRUE(plain.endsWith(QStringLiteral(", 14:15"))) << plain.toStdString();
}

TEST_F(RecordingsLibraryTest, SizeCountsAllocatedBytesOfRegularFilesOnly) {
    const QString package = makePackage(folder.path(), {.name = QStringLiteral("Size.brivelproj")});
    // Counted: project.json, recording.json and screen.mp4. Not counted: the hidden file and the
    // nested package's file, though each is larger.
    test::writeFile(package + QStringLiteral("/screen.mp4"), QByteArray(10000, 'x'));
    test::writeFile(package + QStringLiteral("/.hidden"), QByteArray(100000, 'x'));
    QDir().mkpath(package + QStringLiteral("/nested.brivelproj"));
    test::writeFile(package + QStringLiteral("/nested.brivelproj/big"), QByteArray(100000, 'x'));
    // The link leads out of the package; it must add nothing and not be followed.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), package + QStringLiteral("/link")));
    qint64 expected = 0;
    for (const char* name : {"project.json", "recording.json", "screen.mp4"}) {
        struct stat info {};
        ASSERT_EQ(::stat((package + u'/' + QLatin1String(name)).toUtf8().constData(), &info), 0);
        // Expected size is allocated space, st_blocks times 512, not the byte length, so 10000
        // bytes of video count as the whole blocks that hold them.
        expected += qint64(info.st_blocks) * 512;
    }
    EXPECT_EQ(RecordingsLibrary::packageSize(package), expected);
    // A missing package yields no value rather than zero.
    EXPECT_FALSE(RecordingsLibrary::packageSize(path(QStringLiteral("missing.brivelproj"))));
}

TEST(RecordingsLibraryFormat, SizesAndDurations) {
    // Outside the fixture, so this test sets the language itself and removes it after the Russian
    // check.
    QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("english"));
    BrivelL10n::languageSettingChanged();
    // Decimal units: 999,499 rounds to 999 kB, 999,500 rounds up to 1000 kB without switching to
    // MB, and MB starts at exactly 1,000,000 with one decimal.
    const std::pair<qint64, const char*> sizes[] = {
        {0, "0 kB"}, {999'499, "999 kB"}, {999'500, "1000 kB"}, {1'000'000, "1.0 MB"},
        {25'340'000, "25.3 MB"}, {1'000'000'000, "1.0 GB"},
    };
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(RecordingsLibrary::formattedFileSize(bytes), QString::fromUtf8(text)) << bytes;
    QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("russian"));
    BrivelL10n::languageSettingChanged();
    // Russian uses a decimal comma and its own unit.
    EXPECT_EQ(RecordingsLibrary::formattedFileSize(25'340'000), QStringLiteral("25,3 МБ"));
    QSettings().remove(BrivelL10n::languageSettingsKey());
    BrivelL10n::languageSettingChanged();

    // Durations round to the nearest second: 59.5 gives 1:00, and 3599.5 gives 3600, which
    // switches to the h:mm:ss form; 90061 is 25 hours, 1 minute, 1 second, so hours never roll
    // into days. Negative, NaN and minus infinity show 0:00.
    const std::pair<double, const char*> durations[] = {
        {0, "0:00"}, {59.5, "1:00"}, {75, "1:15"}, {3599.4, "59:59"}, {3599.5, "1:00:00"}, {90061, "25:01:01"},
        {-3, "0:00"}, {std::numeric_limits<double>::quiet_NaN(), "0:00"}, {-std::numeric_limits<double>::infinity(), "0:00"},
    };
    for (const auto& [seconds, text] : durations) EXPECT_EQ(RecordingsLibrary::formattedDuration(seconds), QLatin1String(text)) << seconds;
    // Plus infinity only has to give some text.
    EXPECT_FALSE(RecordingsLibrary::formattedDuration(std::numeric_limits<double>::infinity()).isEmpty());
}

TEST_F(RecordingsLibraryTest, RenameWritesTheTrimmedTitleAndKeepsEveryOtherField) {
    const QString package = makePackage(folder.path(), {.name = QStringLiteral("20240305-141500-aaaaaaaa.brivelproj"), .duration = 42.5});
    const ProjectManifest before = ProjectStore().loadManifest(package.toStdString());
    const QByteArray bytes = test::readFile(package + QStringLiteral("/project.json"));

    // A title that trims to nothing is refused as an invalid name, and the manifest bytes stay as
    // they were.
    const auto blank = RecordingsLibrary::rename(package, QStringLiteral("   "));
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().kind, LibraryFileError::Kind::invalidFileName);
    EXPECT_EQ(test::readFile(package + QStringLiteral("/project.json")), bytes);

    const QString bare = path(QStringLiteral("NoManifest.brivelproj"));
    QDir().mkpath(bare);
    // A package without project.json cannot be renamed, and rename must not create one.
    const auto missing = RecordingsLibrary::rename(bare, QStringLiteral("Title"));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, LibraryFileError::Kind::invalidFileName);
    EXPECT_FALSE(QFileInfo::exists(bare + QStringLiteral("/project.json")));

    ASSERT_TRUE(RecordingsLibrary::rename(package, QStringLiteral("  Quarterly review \n")));
    ProjectManifest after = ProjectStore().loadManifest(package.toStdString());
    EXPECT_EQ(after.displayName, std::optional<std::string>("Quarterly review"));
    // With the name put back, the rest of the manifest, including the 42.5-second duration, must
    // be unchanged.
    after.displayName = before.displayName;
    EXPECT_EQ(after, before);
    EXPECT_EQ(RecordingsLibrary::displayTitle(package), QStringLiteral("Quarterly review"));
    // Hidden files are included, so a leftover temporary file would raise the count above
    // project.json and recording.json.
    EXPECT_EQ(QDir(package).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left behind";
}

TEST_F(RecordingsLibraryTest, TrashAndDeleteActOnPackagesOnly) {
    const QString video = path(QStringLiteral("clip.mov"));
    test::writeFile(video, "movie");
    // A plain file that is not a package is refused with noSuchFile by both trash and delete, and
    // stays in place.
    const auto refusedTrash = RecordingsLibrary::moveToTrash(video);
    ASSERT_FALSE(refusedTrash);
    EXPECT_EQ(refusedTrash.error().kind, LibraryFileError::Kind::noSuchFile);
    const auto refusedDelete = RecordingsLibrary::deletePermanently(video);
    ASSERT_FALSE(refusedDelete);
    EXPECT_EQ(refusedDelete.error().kind, LibraryFileError::Kind::noSuchFile);
    EXPECT_TRUE(QFileInfo::exists(video));

    // Deleting a package removes a link inside it, never what the link points to.
    const QString keep = path(QStringLiteral("keep.txt"));
    test::writeFile(keep, "keep");
    const QString doomed = makePackage(folder.path(), {.name = QStringLiteral("A.brivelproj")});
    ASSERT_TRUE(QFile::link(keep, doomed + QStringLiteral("/link")));
    // The link inside goes with the package; keep.txt, which it points to, survives.
    ASSERT_TRUE(RecordingsLibrary::deletePermanently(doomed));
    EXPECT_FALSE(QFileInfo::exists(doomed));
    EXPECT_TRUE(QFileInfo::exists(keep));

    // The freedesktop trash of a private data folder on the same file system.
    const QByteArray savedData = qgetenv("XDG_DATA_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    QDir().mkpath(path(QStringLiteral("data")));
    // XDG_DATA_HOME and HOME are pointed into the temporary folder, so the trash lands there, on
    // the same file system as the package.
    qputenv("XDG_DATA_HOME", path(QStringLiteral("data")).toUtf8());
    qputenv("HOME", folder.path().toUtf8());
    const QString trashed = makePackage(folder.path(), {.name = QStringLiteral("B.brivelproj")});
    const auto moved = RecordingsLibrary::moveToTrash(trashed);
    // The environment is restored before any assertion, so a failed assert cannot leave it pointed
    // at the temporary folder.
    qputenv("XDG_DATA_HOME", savedData);
    qputenv("HOME", savedHome);
    ASSERT_TRUE(moved) << moved.error().detail.toStdString();
    EXPECT_FALSE(QFileInfo::exists(trashed));
    // The trash keeps the package under files/ and a matching .trashinfo record under info/.
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("data/Trash/files/B.brivelproj/project.json"))));
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("data/Trash/info/B.brivelproj.trashinfo"))));
}

}  // namespace
}  // namespace brivel
