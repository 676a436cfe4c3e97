// The editor's model: loading, the commit and its history, saving (also when it fails),
// and every edit operation through it.
#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/Editor/EditorViewModel.h"
#include "EditorFixture.h"
#include "EngineTextLeak.h"

#include "EditModel/Timeline.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <fstream>

namespace brivel {
namespace {

using test::EditorTestPackage;

// Each test opens its package through `open`, so every model here uses counted ids and reads its
// time from the member `stamp`; a test that reassigns `stamp` changes what the next save writes
// without reopening the model.
class EditorModel : public ::testing::Test, protected test::EnglishTexts {
protected:
    // A model with counted ids ("ID1", "ID2" ...), a fixed clock and the real store.
    std::unique_ptr<EditorViewModel> open(EditorTestPackage& package, EditorViewModel::EditWriter writer = {}) {
        // The clock lambda captures `this` and reads `stamp` at each call rather than copying it
        // once, which is what lets the save tests see a changed stamp after the model is loaded.
        return EditorViewModel::load(package.path(), test::countedIds("ID"), [this] { return stamp; }, std::move(writer));
    }
    // Pumps the Qt event loop in 10 ms slices for up to 5000 ms, so that work finished on another
    // thread can report back to this one; the closing assertion fails the test if the condition
    // never came true.
    static void waitFor(const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(done());
    }
    std::string stamp = "2026-02-02T10:00:00Z";
};

TEST_F(EditorModel, LoadsThePackageOrThrowsWhatTheStoreThrows) {
    EditorTestPackage package;
    auto model = open(package);
    EXPECT_EQ(model->state().segments.size(), 1u);
    EXPECT_TRUE(model->cursorTimeline().events().empty());  // no cursor.json
    EXPECT_FALSE(model->isDirty());
    // The package's standard manifest names the microphone file, and the model resolves it to a
    // path inside the package whose file name is mic.m4a.
    ASSERT_TRUE(model->microphonePlaybackURL());
    EXPECT_EQ(model->microphonePlaybackURL()->filename(), "mic.m4a");

    // A microphone name that leaves the package is no file at all.
    ProjectManifest outside = package.manifest;
    // Two parent steps lead out of the package folder, so the model must give no playback path at
    // all rather than one outside the package.
    outside.micFile = "../../elsewhere.m4a";
    ProjectStore().saveManifest(outside, package.path());
    EXPECT_FALSE(open(package)->microphonePlaybackURL());

    // Order matters: with only edit.json gone, loading fails with any error; with project.json
    // gone as well, the store must report specifically that the folder is not a project.
    std::filesystem::remove(package.path() / "edit.json");
    EXPECT_ANY_THROW(open(package));
    std::filesystem::remove(package.path() / "project.json");
    try {
        open(package);
        FAIL() << "opened without project.json";
    } catch (const ProjectStoreError& error) {
        EXPECT_EQ(error.kind(), ProjectStoreError::Kind::notAProject);
    }
}

TEST_F(EditorModel, CommitRecordsHistoryAndAnEqualStateChangesNothing) {
    EditorTestPackage package;
    auto model = open(package);
    const EditState loaded = model->state();
    QSignalSpy changes(model.get(), &EditorViewModel::stateChanged);

    // Committing a state equal to the current one emits no stateChanged, sets nothing dirty and
    // adds no undo step.
    model->commit(loaded);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(model->isDirty());
    EXPECT_FALSE(model->canUndo());

    // 101 commits take the padding from 0 to 101, but the history keeps only 100 steps: undoing
    // all of them lands on padding 1, and the step back to 0 has been dropped.
    for (int i = 1; i <= 101; ++i) model->setPadding(i);
    EXPECT_TRUE(model->isDirty());
    int undone = 0;
    while (model->canUndo()) {
        model->undo();
        ++undone;
    }
    EXPECT_EQ(undone, 100);
    EXPECT_EQ(model->state().videoPadding, 1);
    model->undo();  // nothing left: no change
    EXPECT_EQ(model->state().videoPadding, 1);

    // Redo after the full undo moves from padding 1 to 2, the oldest step still held.
    model->redo();
    EXPECT_EQ(model->state().videoPadding, 2);
    model->setRadius(5);  // a commit after an undo forgets the redo list
    EXPECT_FALSE(model->canRedo());
}

TEST_F(EditorModel, SavingWritesOnlyWhenDirtyAndAFailureKeepsTheEdit) {
    EditorTestPackage package;
    int writes = 0;
    bool failNext = false;
    // The writer counts only successful writes and, while failNext is set, throws a filesystem
    // error for a full disk before writing anything.
    auto model = open(package, [&](const EditState& state, const std::filesystem::path& path) {
        if (failNext) throw std::filesystem::filesystem_error("cannot write the document", path, std::make_error_code(std::errc::no_space_on_device));
        ++writes;
        ProjectStore().saveEditState(state, path);
    });
    // A freshly loaded model is clean, so saveIfNeeded never calls the writer.
    model->saveIfNeeded();
    EXPECT_EQ(writes, 0);

    // Undoing back to the loaded state still saves, with a new stamp.
    const std::string loadedStamp = model->state().updatedAt;
    // A commit followed by its undo leaves a state equal to the loaded one, yet the model stays
    // dirty: dirtiness follows the commits made, not a comparison with the file.
    model->setPadding(10);
    model->undo();
    EXPECT_TRUE(model->isDirty());
    model->saveIfNeeded();
    // The second call finds the model clean after the first write, so the count stays at 1.
    model->saveIfNeeded();
    EXPECT_EQ(writes, 1);
    EXPECT_FALSE(model->isDirty());
    EXPECT_EQ(ProjectStore().loadEditState(package.path()).updatedAt, stamp);
    // The loaded stamp differs from the clock's, so the equality above proves the save wrote a
    // fresh stamp rather than keeping the old one.
    EXPECT_NE(loadedStamp, stamp);

    // A failed save throws, keeps the project dirty and the state as it was, and warns.
    model->setPadding(20);
    const EditState before = model->state();
    failNext = true;
    // The clock moves before the failing save; the state must still equal `before`, so a failed
    // write leaves no new stamp behind in the model.
    stamp = "2026-02-02T11:00:00Z";
    // std::filesystem::filesystem_error derives from std::system_error and so from
    // std::runtime_error, which is why this expectation catches it.
    EXPECT_THROW(model->saveIfNeeded(), std::runtime_error);
    EXPECT_TRUE(model->isDirty());
    EXPECT_EQ(model->state(), before);
    EXPECT_TRUE(model->saveFailing());
    EXPECT_EQ(model->saveFailureMessage(),
              BrivelL10n::format("editor.saveFailed", {BrivelL10n::tr(QStringLiteral("file.error.diskFull"))}));
    // The file still holds padding 0 from the successful save above; the failed write changed
    // nothing on disk.
    EXPECT_EQ(ProjectStore().loadEditState(package.path()).videoPadding, 0);

    failNext = false;
    // With the writer working again, one save clears the warning and stores padding 20.
    model->saveIfNeeded();
    EXPECT_FALSE(model->saveFailing());
    EXPECT_EQ(ProjectStore().loadEditState(package.path()).videoPadding, 20);
}

// Why a save failed reads in our words in either language; the file system's own text (the C
// library's, in the desktop's language, and the path) reaches no property the editor shows.
TEST_F(EditorModel, AFailedSaveSaysWhyInTheInterfaceLanguageAndNeverTheSystemsText) {
    EditorTestPackage package;
    std::exception_ptr failure;
    auto model = open(package, [&](const EditState& state, const std::filesystem::path& path) {
        // The writer rethrows whichever failure the current case set, and otherwise saves through
        // the real store.
        if (failure) std::rethrow_exception(failure);
        ProjectStore().saveEditState(state, path);
    });
    const std::string engineText = test::engineTextMarker;
    // Builds the error a refused write would raise for a given errno in the generic category,
    // carrying the marker text and the edit.json path, so the test can check that neither reaches
    // a shown property.
    const auto refused = [&](int code) {
        return std::make_exception_ptr(std::filesystem::filesystem_error(
            engineText, package.path() / "edit.json", std::error_code(code, std::generic_category())));
    };
    struct Case {
        std::exception_ptr failure;
        const char* english;
        const char* russian;
    };
    // Each known errno maps to its own reason; EIO has none of its own and falls back to a generic
    // refusal quoting the code, and an error that is not a file system error gets the
    // unexpected-error text.
    const Case cases[] = {
        {refused(ENOSPC), "the disk is full", "на диске нет свободного места"},
        {refused(EACCES), "Brivel is not allowed to write there", "у Brivel нет прав на запись в эту папку"},
        {refused(EROFS), "the disk is read-only", "диск доступен только для чтения"},
        {refused(ENOENT), "the folder no longer exists", "папки больше нет"},
        {refused(EISDIR), "a folder stands where the file should be", "на месте файла находится папка"},
        {refused(EIO), "the file system refused (error 5)", "файловая система отказала (ошибка 5)"},
        {std::make_exception_ptr(std::runtime_error(engineText)), "an unexpected error occurred",
         "произошла непредвиденная ошибка"},
    };
    int padding = 0;
    for (const Case& c : cases) {
        for (const char* language : {"english", "russian"}) {
            const bool english = std::string(language) == "english";
            SCOPED_TRACE(std::string(c.english) + " in " + language);
            test::showInterfaceIn(language);
            // A new padding on each pass makes a real commit; without it the model would be clean
            // and saveIfNeeded would never reach the failing writer.
            model->setPadding(++padding);
            failure = c.failure;
            EXPECT_ANY_THROW(model->saveIfNeeded());
            ASSERT_TRUE(model->saveFailing());
            EXPECT_EQ(model->saveFailureMessage(),
                      QString::fromUtf8(english ? "Your changes couldn’t be saved: " : "Не удалось сохранить изменения: ") +
                          QString::fromUtf8(english ? c.english : c.russian) +
                          QString::fromUtf8(english ? ". Brivel keeps trying." : ". Brivel продолжает попытки."));
            EXPECT_EQ(test::propertiesShowingEngineText(*model), QStringList());
            failure = nullptr;
            // Clearing the failure and saving again resets saveFailing and leaves the model clean,
            // so the next case starts from the same point.
            model->saveIfNeeded();
            EXPECT_FALSE(model->saveFailing());
        }
    }
}

TEST_F(EditorModel, AutosaveWritesOffTheGuiThreadAndNeverLosesANewerEdit) {
    EditorTestPackage package;
    // Atomic because the writer runs on a worker thread while the test sets `fail` and reads
    // `writes`.
    std::atomic<bool> fail = false;
    std::atomic<int> writes = 0;
    auto model = open(package, [&](const EditState& state, const std::filesystem::path& path) {
        if (fail) throw std::filesystem::filesystem_error("cannot write the document", path, std::make_error_code(std::errc::read_only_file_system));
        ProjectStore().saveEditState(state, path);
        ++writes;
    });
    QSignalSpy warnings(model.get(), &EditorViewModel::saveStatusChanged);

    fail = true;
    model->setPadding(5);
    std::optional<bool> result;
    // autosave reports success or failure through the callback; waitFor pumps events until it has
    // run.
    model->autosave([&](bool saved) { result = saved; });
    waitFor([&] { return result.has_value(); });
    EXPECT_FALSE(*result);
    EXPECT_TRUE(model->isDirty());
    EXPECT_TRUE(model->saveFailing());  // visible while autosave keeps failing
    EXPECT_TRUE(model->saveFailureMessage().contains(BrivelL10n::tr(QStringLiteral("file.error.readOnly"))));
    // One failed autosave raises exactly one saveStatusChanged.
    EXPECT_EQ(warnings.count(), 1);

    // An edit made while the write runs stays dirty; the next autosave writes it.
    fail = false;
    result.reset();
    model->autosave([&](bool saved) { result = saved; });
    // The commit lands while the write is under way; the write still succeeds, but the model stays
    // dirty because this newer edit was not part of it.
    model->setPadding(6);
    waitFor([&] { return result.has_value(); });
    EXPECT_TRUE(*result);
    EXPECT_FALSE(model->saveFailing());
    EXPECT_TRUE(model->isDirty());
    EXPECT_EQ(model->state().videoPadding, 6);
    model->saveIfNeeded();
    EXPECT_EQ(ProjectStore().loadEditState(package.path()).videoPadding, 6);
    // The failing autosave threw before counting, so the successful autosave and the final
    // saveIfNeeded make the two writes.
    EXPECT_EQ(writes, 2);
}

TEST_F(EditorModel, AnAutosaveDuringADragsPreviewWritesTheCommittedStateAndLeavesThePreviewOnShow) {
    EditorTestPackage package(60);
    std::mutex mutex;
    std::condition_variable released;
    bool hold = false;
    // The writer blocks on the condition variable while `hold` is set, giving the test a window in
    // which a save is in flight.
    auto model = open(package, [&](const EditState& state, const std::filesystem::path& path) {
        std::unique_lock lock(mutex);
        released.wait(lock, [&] { return !hold; });
        ProjectStore().saveEditState(state, path);
    });
    // Sets `hold`, starts an autosave, runs `meanwhile` while the write is blocked, then releases
    // the writer and waits for its result.
    const auto save = [&](const std::function<void()>& meanwhile) {
        {
            std::lock_guard lock(mutex);
            hold = true;
        }
        std::optional<bool> result;
        model->autosave([&](bool saved) { result = saved; });
        meanwhile();
        {
            std::lock_guard lock(mutex);
            hold = false;
        }
        released.notify_all();
        waitFor([&] { return result.has_value(); });
        EXPECT_TRUE(*result);
    };
    // Builds an uncommitted preview by moving the first segment's start; setState shows it without
    // adding history.
    const auto trimmed = [&](double start) {
        EditState preview = model->state();
        preview.segments.front().start = start;
        return preview;
    };
    const auto stored = [&] { return ProjectStore().loadEditState(package.path()); };

    // A drag begins while a save runs, and goes back where it began.
    model->setPadding(5);
    EditState committed = model->state();
    // The preview is installed while the save runs; the write still carries the committed padding
    // 5 and the committed segments.
    save([&] { model->setState(trimmed(2)); });
    EXPECT_EQ(model->state().segments.front().start, 2) << "the preview stays on show";
    EXPECT_EQ(stored().videoPadding, 5);
    EXPECT_EQ(stored().segments, committed.segments) << "no preview reaches edit.json";
    // Putting the committed state back ends the drag where it began.
    model->setState(committed);
    EXPECT_EQ(model->state().segments, committed.segments);

    // A save runs wholly inside a drag, which then ends as the timeline ends it: back to where
    // it began, then one commit.
    model->setPadding(6);
    committed = model->state();
    const EditState reached = trimmed(3);
    // Here the preview is already showing before the save starts.
    model->setState(reached);
    save([] {});
    EXPECT_EQ(model->state(), reached);
    EXPECT_EQ(stored().videoPadding, 6);
    EXPECT_EQ(stored().segments, committed.segments);
    // The timeline ends a drag this way: it restores the start state first, so that the single
    // commit of the reached state becomes one undo step.
    model->setState(committed);
    model->commit(reached);
    EXPECT_TRUE(model->isDirty());
    save([] {});
    EXPECT_EQ(stored().segments, reached.segments);
    // One undo returns to the pre-drag segments and keeps padding 6, so the whole drag is a single
    // history entry.
    model->undo();
    EXPECT_EQ(model->state().segments, committed.segments) << "the whole drag is one step";
    EXPECT_EQ(model->state().videoPadding, 6);
}

TEST_F(EditorModel, SegmentOperations) {
    EditorTestPackage package(60);
    auto model = open(package);
    model->setPlayheadEdited(0.4);
    // A split 0.4 s into the recording is refused while one at 0.5 s is taken.
    model->splitAtPlayhead();
    EXPECT_EQ(model->state().segments.size(), 1u);
    model->setPlayheadEdited(0.5);
    model->splitAtPlayhead();
    ASSERT_EQ(model->state().segments.size(), 2u);
    // The left piece keeps the original id and the new right piece takes the first counted id.
    EXPECT_EQ(model->state().segments[0].id, "s1");
    EXPECT_EQ(model->state().segments[1].id, "ID1");

    struct SpeedCase { double given, stored; };
    // Speeds are clamped into 0.25 ... 4, and NaN becomes 1.
    for (const SpeedCase& c : {SpeedCase{10, 4}, {0.1, 0.25}, {std::nan(""), 1}, {1.5, 1.5}}) {
        model->setSegmentSpeed("ID1", c.given);
        EXPECT_EQ(model->state().segments[1].speed, c.stored) << c.given;
    }
    model->setSegmentMuted("s1", true);
    EXPECT_TRUE(model->state().segments[0].muted);

    // Delete on the microphone keeps the segments and silences the range.
    EXPECT_TRUE(model->deleteTimelineSelection(EditorTrackSelection::microphone, "s1", std::nullopt));
    EXPECT_EQ(model->state().segments.size(), 2u);
    ASSERT_TRUE(model->state().trackMediaEdits);
    EXPECT_EQ(model->state().trackMediaEdits->back().range, (TimeRange{0, 0.5}));
    EXPECT_FALSE(model->state().trackMediaEdits->back().relativeFile);
    // A span across a segment boundary is refused; a span inside one cuts it.
    const EditState before = model->state();
    // 0.2 ... 1.0 crosses the boundary at 0.5 between s1 and ID1, so it is refused and the state
    // is left as it was.
    EXPECT_FALSE(model->deleteTimelineSelection(EditorTrackSelection::screen, std::nullopt, TimeRange{0.2, 1.0}));
    EXPECT_EQ(model->state(), before);
    // 2 ... 4 lies inside ID1 (0.5 ... 60), so the cut splits it into two, giving three segments.
    EXPECT_TRUE(model->deleteTimelineSelection(EditorTrackSelection::all, std::nullopt, TimeRange{2, 4}));
    EXPECT_EQ(model->state().segments.size(), 3u);
    // On the screen track the segment itself goes, leaving two.
    EXPECT_TRUE(model->deleteTimelineSelection(EditorTrackSelection::screen, "s1", std::nullopt));
    EXPECT_EQ(model->state().segments.size(), 2u);

    EXPECT_TRUE(model->removeSourceRanges({{10, 20}}));
    // A range with a NaN start is refused outright.
    EXPECT_FALSE(model->removeSourceRanges({{std::nan(""), 3}}));
    model->trimSegment(model->state().segments.back().id, 30, 40);
    EXPECT_EQ(model->state().segments.back().end, 40);

    // The last segment cannot go; a track edit without a valid range is ignored.
    while (model->state().segments.size() > 1) model->deleteSegment(model->state().segments.front().id);
    const EditState single = model->state();
    model->deleteSegment(single.segments.front().id);
    // A track edit over 5 ... 5 has no length and is ignored.
    model->addTrackMediaEdit({"X", MediaTrackRole::microphone, {5, 5}, std::nullopt, std::nullopt});
    EXPECT_EQ(model->state(), single);
}

TEST_F(EditorModel, ZoomEditsCommitOrPublishTheirRefusal) {
    CursorTimeline clicks({{2.0, 0.5, 0.5, CursorEventType::down}, {2.1, 0.5, 0.5, CursorEventType::up},
                           {20.0, 0.2, 0.2, CursorEventType::down}});
    EditorTestPackage package(30, clicks);
    auto model = open(package);
    QSignalSpy refusals(model.get(), &EditorViewModel::rejected);

    // In a 30 s project a zoom starting at 29.7 has only 0.3 s left, below the half-second
    // minimum.
    model->addZoomRegion(29.7, 50, 50);  // 0.3 s before the end: too short
    EXPECT_EQ(model->lastRejection(), QStringLiteral("A zoom must last at least half a second."));
    // A zoom added without an end lasts 2 s here: starting at 5 it ends at 7.
    model->addZoomRegion(5, 40, 60);
    ASSERT_EQ(model->state().zoomRegions.size(), 1u);
    EXPECT_EQ(model->state().zoomRegions[0].endTime, 7);
    model->addZoomRegion(6, 50, 50);  // inside the first: overlap
    model->addZoomRegion(6, 50, 50);  // the same refusal again still counts
    // The count is 3: the too-short zoom and both overlaps, with the repeated identical refusal
    // counted again.
    EXPECT_EQ(model->rejectionSeq(), 3);
    EXPECT_EQ(refusals.count(), 3);
    EXPECT_TRUE(model->lastRejection()->startsWith("Zooms can"));
    // A zoom starting exactly where the first ends touches it without overlapping.
    EXPECT_TRUE(model->createZoomRegion(7, 8));  // touching is fine

    // Shrinking the first zoom to 0.3 s is refused as a fourth rejection, and its end stays at 7.
    model->updateZoomRegion(model->state().zoomRegions[0].id, [](ZoomRegion& r) { r.endTime = r.startTime + 0.3; });
    EXPECT_EQ(model->state().zoomRegions[0].endTime, 7);
    EXPECT_EQ(model->rejectionSeq(), 4);

    model->handleZoomCreationTap(50, 50);  // creation mode off: nothing
    EXPECT_EQ(model->state().zoomRegions.size(), 2u);
    model->setCreatingZoom(true);
    // In creation mode a tap adds a zoom at the playhead and leaves the mode.
    model->setPlayheadEdited(12);
    model->handleZoomCreationTap(30, 30);
    EXPECT_FALSE(model->isCreatingZoom());
    EXPECT_EQ(model->state().zoomRegions.size(), 3u);

    // The two recorded presses give two automatic zooms; switching off removes exactly those and
    // keeps the three made by hand.
    const int added = model->setAutoZoomOnClicks(true);
    EXPECT_EQ(added, 2);
    EXPECT_TRUE(model->state().cursorLayer->autoZoomOnClicks);
    EXPECT_EQ(model->setAutoZoomOnClicks(false), 2);  // only the automatic ones go
    EXPECT_EQ(model->state().zoomRegions.size(), 3u);
    model->removeZoomRegion(model->state().zoomRegions[0].id);
    EXPECT_EQ(model->state().zoomRegions.size(), 2u);
}

TEST_F(EditorModel, AutomaticZoomsNeedRecordedClicks) {
    EditorTestPackage package(30);
    auto model = open(package);
    // With no cursor.json there are no clicks, so neither call adds a zoom or an undo step.
    EXPECT_EQ(model->addZoomsForRecordedClicks(), 0);
    EXPECT_EQ(model->setAutoZoomOnClicks(true), 0);
    EXPECT_FALSE(model->canUndo());
}

TEST_F(EditorModel, FreezesStyleAudioAndCamera) {
    EditorTestPackage package(30);
    auto model = open(package);
    model->setPlayheadEdited(10);
    model->splitAtPlayhead();
    const std::string second = model->state().segments[1].id;  // 10 ... 30

    // Ranges that are not finite or run backwards are refused.
    const EditState before = model->state();
    // A NaN start, a reversed range and an infinite end are each refused.
    model->freezeScreen({std::nan(""), 3});
    model->freezeScreen({5, 2});
    model->freezeScreen({1, INFINITY});
    EXPECT_EQ(model->state(), before);

    // Toggling on the second segment (10 ... 30) freezes its range; toggling again removes it.
    model->toggleScreenFreeze(second);
    EXPECT_EQ(*model->state().screenFreezeRanges, (std::vector<TimeRange>{{10, 30}}));
    model->toggleScreenFreeze(second);
    EXPECT_TRUE(model->state().screenFreezeRanges->empty());
    model->setPlayheadEdited(20);
    // After the split at 20 the second segment is 10 ... 20, lying inside the 5 ... 25 freeze, so
    // toggling it cuts its range out and leaves 5 ... 10 and 20 ... 25.
    model->splitAtPlayhead();  // 10 ... 20 in the middle
    model->freezeScreen({5, 25});
    model->toggleScreenFreeze(second);  // lies inside a longer freeze: split around it
    EXPECT_EQ(*model->state().screenFreezeRanges, (std::vector<TimeRange>{{5, 10}, {20, 25}}));

    // Gains are clamped into 0 ... 2: system gain 3 becomes 2 and microphone gain -1 becomes 0.
    model->setAudioMix({3, -1, false, true});
    EXPECT_EQ(model->state().audioMix->systemGain, 2);
    EXPECT_EQ(model->state().audioMix->microphoneGain, 0);
    EXPECT_TRUE(model->state().audioMix->microphoneMuted);

    model->setCursorLayer(CursorLayer{true, 9, true, false});
    // A cursor size above range is stored as 2.5.
    EXPECT_EQ(model->state().cursorLayer->size, 2.5);

    const EditState noCamera = model->state();
    // Without a camera layer a background effect has nothing to apply to and changes nothing.
    model->setCameraBackground(CameraBackgroundEffect::blur(10));
    EXPECT_EQ(model->state(), noCamera);
    model->setCameraLayer(CameraLayer{});
    model->setCameraBackground(CameraBackgroundEffect::blur(10));
    EXPECT_TRUE(model->state().cameraLayer->background);

    model->setCaptionsEnabled(false);
    // Turning captions off is stored as an explicit false rather than left empty.
    EXPECT_EQ(model->state().captionsEnabled, std::optional<bool>(false));
}

TEST_F(EditorModel, PrivacyRegionsAndTheirDrag) {
    EditorTestPackage package(30);
    auto model = open(package);
    model->setPlayheadEdited(12);
    model->splitAtPlayhead();  // s1 0...12, ID1 12...30
    model->setCreatingPrivacy(true);
    const EditState before = model->state();
    // A region drawn with zero width is refused even in creation mode.
    model->addPrivacyRegion(0.1, 0.1, 0, 0.2);
    EXPECT_EQ(model->state(), before);

    model->setPlayheadEdited(15);
    // A negative size is normalised: x = 0.5 - 0.2 = 0.3 and y = 0.6 - 0.1 = 0.5; the time span
    // comes from the segment under the playhead at 15, which is ID1 (12 ... 30).
    model->addPrivacyRegion(0.5, 0.6, -0.2, -0.1);  // drawn up and left
    ASSERT_TRUE(model->state().privacyRegions);
    const PrivacyRegion region = model->state().privacyRegions->front();
    EXPECT_DOUBLE_EQ(region.x, 0.3);
    EXPECT_DOUBLE_EQ(region.y, 0.5);
    EXPECT_EQ(region.start, 12);
    EXPECT_EQ(region.end, std::optional<double>(30));
    EXPECT_EQ(region.strength, 24);
    EXPECT_EQ(model->selectedPrivacyRegionID(), region.id);
    EXPECT_FALSE(model->isCreatingPrivacy());

    // A drag shows in the preview and becomes one undo step when it ends.
    const int undoable = model->canUndo();
    PrivacyRegion moved = region;
    moved.x = 0.1;
    // The draft shows only in the preview regions; the committed state keeps x = 0.3 until the
    // drag ends.
    model->setPrivacyDraft(moved);
    EXPECT_EQ(model->previewPrivacyRegions().front().x, 0.1);
    EXPECT_EQ(model->state().privacyRegions->front().x, 0.3);
    // Ending the drag commits the draft as one step, so a single undo brings back 0.3.
    model->finishPrivacyDrag();
    EXPECT_FALSE(model->privacyDraft());
    EXPECT_EQ(model->state().privacyRegions->front().x, 0.1);
    model->undo();
    EXPECT_EQ(model->state().privacyRegions->front().x, 0.3);
    EXPECT_TRUE(undoable);

    // An empty list is stored as no privacy regions at all.
    model->setPrivacyRegions({});
    EXPECT_FALSE(model->state().privacyRegions);
}

TEST_F(EditorModel, AnAutosaveRunsToItsEndWhenTheModelGoesMeanwhileAndReportsToNobody) {
    EditorTestPackage package;
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool writing = false;
        bool released = false;
        bool written = false;
    };
    // Held by shared_ptr so the writer running on a worker can still reach the gate after the
    // model and the test's locals are gone.
    auto gate = std::make_shared<Gate>();
    auto model = open(package, [gate](const EditState&, const std::filesystem::path&) {
        // Announces that the write has begun, then blocks until the test releases it.
        std::unique_lock lock(gate->mutex);
        gate->writing = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->released; });
        gate->written = true;
    });
    model->setPadding(12);
    bool reported = false;
    model->autosave([&](bool) { reported = true; });
    {
        std::unique_lock lock(gate->mutex);
        // Waits until the writer is inside the write, so the model is destroyed during a save
        // rather than before one.
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(5), [&] { return gate->writing; }));
    }
    model.reset();  // returns at once: the write goes on
    {
        std::lock_guard lock(gate->mutex);
        gate->released = true;
        gate->changed.notify_all();
    }
    // Waits for the background write to end, then delivers any queued events; the callback must
    // not run, since the model it belonged to is gone.
    ASSERT_TRUE(BackgroundJobs::waitForAll(5000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(gate->written);
    EXPECT_FALSE(reported);
}

}  // namespace
}  // namespace brivel
