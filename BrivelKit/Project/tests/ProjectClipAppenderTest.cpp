/*
 * Tests ProjectClipAppender, which moves a finished take package into a target package under
 * takes/<uuid> and shifts the take's chunks, edit segment and cursor events to start at the
 * target's duration. CountingIds makes the uuids predictable, and FixedClock pins the edit state's
 * updatedAt. The tests cover one append and a second that continues the numbering, a target with
 * no cursor track, refusals that must leave every file unchanged, and rollback both when a Step
 * hook throws and on real failures.
 */
#include "Project/ProjectClipAppender.h"

#include "ClipPackages.h"
#include "PackageSnapshot.h"
#include "Project/MediaDurationProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brivel {
namespace {

namespace fs = std::filesystem;
using namespace testing;  // the packages, ids, clock and folders of ClipPackages.h and PackageSnapshot.h
using Step = ProjectClipAppender::Step;
using AppendError = ProjectClipAppendError;

// The fixed clock's time; an appended edit state must carry exactly this updatedAt.
const char* const appendedAt = "2026-12-12T05:00:00Z";

class ProjectClipAppenderTest : public ::testing::Test {
protected:
    // Each call builds a fresh appender that shares the fixture's id counter, so ids keep counting
    // across appenders. beforeStep runs before each Step, and tests throw from it or request a
    // stop there.
    ProjectClipAppender appender(std::function<void(Step)> beforeStep = {}) {
        return ProjectClipAppender({ids, clock, std::move(beforeStep)});
    }

    ScratchFolder scratch;
    ProjectStore store;
    std::shared_ptr<CountingIds> ids = std::make_shared<CountingIds>();
    std::shared_ptr<FixedClock> clock = std::make_shared<FixedClock>(testing::timeFromIso(appendedAt));
};

TEST_F(ProjectClipAppenderTest, AppendsATakeBehindTheTarget) {
    ClipPackage targetSpec;
    // The offset follows the manifest duration: 12.5, not the 15 where the chunks 0-5, 5-10 and
    // 10-15 end.
    targetSpec.duration = 12.5;  // its chunks end at 15: the take still goes to 12.5
    targetSpec.screenSequences = {0, 1, 3};
    targetSpec.cursorEvents = {{1, 0.1, 0.1, CursorEventType::move}, {14.5, 0.2, 0.2, CursorEventType::down}};
    const fs::path target = targetSpec.write(scratch / "target.brivelproj");
    // This folder exists only to show that an append removes the target's derived folder, as
    // checked below.
    fs::create_directories(target / "derived/waveforms");
    ClipPackage takeSpec;
    takeSpec.duration = 4;
    takeSpec.screenSequences = {0};
    takeSpec.cameraSequences = {0};
    takeSpec.cursorEvents = {{2, 0.5, 0.5, CursorEventType::down}};
    const fs::path take = takeSpec.write(scratch / "take.brivelproj");
    const auto takeFiles = snapshotOf(take);

    // The first id names the take's folder, and the offset is the target's duration of 12.5.
    const AppendedProjectClip clip = appender().appendDetails(take, target);
    const std::string uuid = "00000000-0000-4000-8000-000000000001";
    EXPECT_EQ(clip, (AppendedProjectClip{target, target / "takes" / uuid, 12.5}));
    // The take moves whole: its files under takes/<uuid> match its old snapshot byte for byte, and
    // its old path is gone.
    EXPECT_EQ(snapshotOf(clip.takeProjectURL), takeFiles);  // a whole copy
    EXPECT_FALSE(fs::exists(take));
    EXPECT_FALSE(fs::exists(target / "derived"));
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(target / "takes"), fs::directory_iterator()),
              std::vector<fs::path>{clip.takeProjectURL});

    const ProjectManifest manifest = store.loadManifest(target);
    EXPECT_EQ(manifest.version, 2);
    // 12.5 plus the take's 4 gives 16.5.
    EXPECT_DOUBLE_EQ(manifest.durationSeconds, 16.5);
    EXPECT_EQ(manifest.screenFile, "screen.mp4");
    EXPECT_FALSE(manifest.cameraFile.has_value());
    const std::vector<MediaChunkDescriptor> screen = manifest.mediaChunks(MediaTrackRole::screen);
    ASSERT_EQ(screen.size(), 4u);
    // The target's sequences are 0, 1 and 3, so the take's chunk becomes 4. It starts at 12.5 and
    // keeps its own 5 s length, ending at 17.5, past the new duration.
    EXPECT_EQ(screen[3], (MediaChunkDescriptor{"takes/" + uuid + "/screen-chunk-0000.mp4", 4, 12.5, 17.5, 5,
                                               MediaChunkState::sealed}));
    const std::vector<MediaChunkDescriptor> camera = manifest.mediaChunks(MediaTrackRole::camera);
    ASSERT_EQ(camera.size(), 1u);
    // The target had no camera chunks, so the take's camera chunk keeps sequence 0 and is only
    // shifted to 12.5.
    EXPECT_EQ(camera[0].sequence, 0);
    EXPECT_DOUBLE_EQ(camera[0].sessionStart, 12.5);
    // The relocated chunk is real media inside the target.
    const std::optional<fs::path> file = store.mediaURL(target, screen[3].relativePath);
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(MediaDurationProbe::duration(*file).has_value());

    const EditState edit = store.loadEditState(target);
    ASSERT_EQ(edit.segments.size(), 2u);
    // The second id goes to the segment, because the first was used for the take's folder; the
    // segment spans 12.5 to 16.5.
    EXPECT_EQ(edit.segments[1], EditSegment("clip-00000000-0000-4000-8000-000000000002", 12.5, 16.5, 1, false));
    EXPECT_EQ(edit.updatedAt, appendedAt);
    const std::vector<CursorEvent> events = store.loadCursorTimeline(target).events();
    ASSERT_EQ(events.size(), 3u);
    // The take's event at 2 shifts by 12.5 to 14.5 and ties with the target's own event there.
    EXPECT_DOUBLE_EQ(events[1].t, 14.5);
    EXPECT_EQ(events[1].type, CursorEventType::down);  // the target's event first at equal times
    EXPECT_DOUBLE_EQ(events[2].x, 0.5);

    // A second take continues the numbering in a folder of its own.
    const fs::path second = takeSpec.write(scratch / "second.brivelproj");
    const AppendedProjectClip next = appender().appendDetails(second, target);
    EXPECT_DOUBLE_EQ(next.sessionOffset, 16.5);
    EXPECT_NE(next.takeProjectURL, clip.takeProjectURL);
    // Sequences continue from the highest in the target: screen 4 becomes 5, and camera 0 becomes
    // 1.
    EXPECT_EQ(store.loadManifest(target).mediaChunks(MediaTrackRole::screen).back().sequence, 5);
    EXPECT_EQ(store.loadManifest(target).mediaChunks(MediaTrackRole::camera).back().sequence, 1);
}

// When neither package names a cursor file, the append writes no cursor.json and the manifest
// keeps no cursorFile.
TEST_F(ProjectClipAppenderTest, NeitherCursorNamedWritesNoCursorTrack) {
    ClipPackage spec;
    spec.cursorFile = std::nullopt;
    const fs::path target = spec.write(scratch / "target.brivelproj");
    const fs::path take = spec.write(scratch / "take.brivelproj");
    appender().append(take, target);
    EXPECT_FALSE(fs::exists(target / "cursor.json"));
    EXPECT_FALSE(store.loadManifest(target).cursorFile.has_value());
}

TEST_F(ProjectClipAppenderTest, RefusesAndTouchesNothing) {
    const fs::path target = ClipPackage{}.write(scratch / "target.brivelproj");
    const fs::path take = ClipPackage{}.write(scratch / "take.brivelproj");
    // A package nested inside the target lets the cases check containment in both directions.
    const fs::path nested = ClipPackage{}.write(target / "takes/inner");
    fs::create_symlink(target, scratch / "link.brivelproj");
    const auto variant = [&](const char* name, const std::function<void(ClipPackage&)>& change) {
        ClipPackage spec;
        change(spec);
        return spec.write(scratch / name);
    };
    const fs::path noChunks = variant("nochunks.brivelproj", [](ClipPackage& p) { p.screenSequences.clear(); });
    const fs::path wider = variant("wider.brivelproj", [](ClipPackage& p) { p.width = 1280; });
    const fs::path faster = variant("faster.brivelproj", [](ClipPackage& p) { p.fps = 60; });
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<fs::path> badDurations;
    for (const double d : {0.0, -1.0}) {
        badDurations.push_back(variant(("d" + std::to_string(badDurations.size()) + ".brivelproj").c_str(),
                                       [d](ClipPackage& p) { p.duration = d; }));
    }
    const fs::path missingCursor = variant("nocursor.brivelproj", [](ClipPackage&) {});
    fs::remove(missingCursor / "cursor.json");
    const fs::path corruptCursor = variant("badcursor.brivelproj", [](ClipPackage&) {});
    writeWholeFile(corruptCursor / "cursor.json", "{\"events\":[{}]}");

    struct Case {
        const char* name;
        fs::path source, target;
        std::optional<AppendError> error;  // absent: a store error
    };
    // The first five cases all reach one package by other routes: the same path, a path with dot
    // steps, a symbolic link, or one package inside the other. Each must count as the same
    // project.
    const std::vector<Case> cases = {
        {"same path", target, target, AppendError(AppendError::Kind::sameProject)},
        {"dot steps", scratch / "x/../target.brivelproj/.", target, AppendError(AppendError::Kind::sameProject)},
        {"symbolic link", scratch / "link.brivelproj", target, AppendError(AppendError::Kind::sameProject)},
        {"source inside the target", nested, target, AppendError(AppendError::Kind::sameProject)},
        {"target inside the source", target, nested, AppendError(AppendError::Kind::sameProject)},
        {"target without chunks", take, noChunks, AppendError(AppendError::Kind::targetNeedsChunkTimeline)},
        {"take without chunks", noChunks, target, AppendError(AppendError::Kind::sourceNeedsChunkTimeline)},
        {"other width", wider, target, AppendError(AppendError::Kind::incompatibleFormat)},
        {"other rate", faster, target, AppendError(AppendError::Kind::incompatibleFormat)},
        {"zero duration", badDurations[0], target, AppendError(AppendError::Kind::invalidSourceDuration)},
        {"negative duration", badDurations[1], target, AppendError(AppendError::Kind::invalidSourceDuration)},
        {"cursor missing", missingCursor, target,
         AppendError(AppendError::Kind::missingCursor, missingCursor / "cursor.json")},
        {"cursor corrupt", corruptCursor, target,
         AppendError(AppendError::Kind::corruptCursor, corruptCursor / "cursor.json")},
        {"no take", scratch / "none.brivelproj", target, std::nullopt},
    };
    (void)nan;
    // The snapshot covers every fixture package, so each case must also leave the other packages
    // alone.
    const auto before = snapshotOf(scratch.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            appender().append(c.source, c.target);
            ADD_FAILURE() << "appended";
        } catch (const AppendError& e) {
            ASSERT_TRUE(c.error.has_value()) << e.what();
            EXPECT_EQ(e, *c.error);
        } catch (const ProjectStoreError& e) {
            EXPECT_FALSE(c.error.has_value()) << e.what();
            // Only the missing source may fail in the store, and its error must name that path as
            // not a project.
            EXPECT_EQ(e, ProjectStoreError(ProjectStoreError::Kind::notAProject, scratch / "none.brivelproj"));
        }
        EXPECT_EQ(snapshotOf(scratch.path()), before);
    }

    std::stop_source cancelled;
    cancelled.request_stop();
    // A token stopped before the call must throw ClipAppendCancelled with no file changed.
    EXPECT_THROW(appender().append(take, target, cancelled.get_token()), ClipAppendCancelled);
    EXPECT_EQ(snapshotOf(scratch.path()), before);
}

// A failure at any step leaves the target byte for byte as it was and the take where it was.
TEST_F(ProjectClipAppenderTest, RollsBackAFailureAtEveryStep) {
    struct Target {
        const char* name;
        std::function<fs::path(const fs::path&)> make;
    };
    // The third target already has a takes folder, an unnamed cursor.json and a stray file, so
    // rollback must restore or keep every one of them.
    const std::vector<Target> targets = {
        {"first append, cursor named",
         [](const fs::path& dir) {
             ClipPackage spec;
             spec.cursorEvents = {{1, 0.5, 0.5, CursorEventType::down}};
             return spec.write(dir);
         }},
        {"no cursor track at all: the take's cursor.json must go again",
         [](const fs::path& dir) {
             ClipPackage spec;
             spec.cursorFile = std::nullopt;
             return spec.write(dir);
         }},
        {"earlier takes, cursor.json on disk but not named (as recovery leaves it)",
         [](const fs::path& dir) {
             ClipPackage spec;
             spec.cursorFile = std::nullopt;
             spec.write(dir);
             fs::create_directories(dir / "takes/11111111-0000-4000-8000-000000000000");
             writeWholeFile(dir / "cursor.json", R"({"events":[]})");
             writeWholeFile(dir / "edit.json.keep", "x");
             return dir;
         }},
    };
    // The hook throws at each of these seven steps in turn, for each target shape.
    const Step steps[] = {Step::createTakesFolder, Step::copyTake,       Step::transformEditState, Step::moveTakeIntoPlace,
                          Step::writeEditState,    Step::writeCursor,    Step::writeManifest};
    for (const Target& t : targets) {
        for (const Step failing : steps) {
            SCOPED_TRACE(std::string(t.name) + ", step " + std::to_string(static_cast<int>(failing)));
            // A fresh folder per run means each failing step starts from the same untouched
            // packages.
            ScratchFolder folder;
            const fs::path target = t.make(folder / "target.brivelproj");
            ClipPackage takeSpec;
            takeSpec.cursorEvents = {{0.5, 0.1, 0.1, CursorEventType::move}};
            const fs::path take = takeSpec.write(folder / "take.brivelproj");
            const auto before = snapshotOf(folder.path());
            bool reached = false;
            try {
                appender([&](Step s) {
                    if (s == failing) {
                        reached = true;
                        throw std::runtime_error("injected");
                    }
                }).append(take, target);
                ADD_FAILURE() << "appended";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "injected");
            }
            // The check that the step was reached rules out a run that ended early and so left
            // nothing to roll back.
            EXPECT_TRUE(reached);
            EXPECT_EQ(snapshotOf(folder.path()), before);
        }
    }
}

TEST_F(ProjectClipAppenderTest, RollsBackRealFailures) {
    struct Case {
        const char* name;
        ProjectClipAppender::EditStateTransform transform;
        bool cancelDuringCopy = false;
        double targetDuration = 5;
    };
    // Returns the edit state unchanged, so in the last two cases only the cancellation or the
    // manifest can fail.
    const auto keep = [](const EditState& s, double, double) { return s; };
    const std::vector<Case> cases = {
        {"transform throws", [](const EditState&, double, double) -> EditState { throw std::logic_error("refused"); }},
        {"edit state cannot be encoded",
         [](const EditState& s, double, double) {
             EditState bad = s;
             bad.videoPadding = std::numeric_limits<double>::quiet_NaN();
             return bad;
         }},
        {"cancelled during the copy", keep, true},
        {"manifest cannot be encoded", keep, false, std::numeric_limits<double>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        ClipPackage targetSpec;
        targetSpec.duration = c.targetDuration;
        const fs::path target = targetSpec.write(folder / "target.brivelproj");
        ClipPackage takeSpec;
        takeSpec.duration = c.targetDuration;  // max + max overflows to infinity
        const fs::path take = takeSpec.write(folder / "take.brivelproj");
        const auto before = snapshotOf(folder.path());
        std::stop_source stop;
        // Requesting the stop as the copy step begins means the copy itself must notice the token
        // and undo.
        const ProjectClipAppender a = appender([&](Step s) {
            if (c.cancelDuringCopy && s == Step::copyTake) stop.request_stop();
        });
        // The last argument is the per-call transform, so each case's own failure happens inside
        // the real append instead of through the hook.
        EXPECT_ANY_THROW(a.appendDetails(take, target, c.transform, stop.get_token()));
        EXPECT_EQ(snapshotOf(folder.path()), before);
    }
}

}  // namespace
}  // namespace brivel
