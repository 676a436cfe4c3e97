// The timeline's scale, ruler and filmstrip plans, and its view model: the lanes'
// layout, the ruler and microphone drags, delete, the refusal toast and the trim drag.
#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/Library/RecordingsLibrary.h"
#include "BrivelApp/Timeline/FilmstripCacheLive.h"
#include "BrivelApp/Timeline/FilmstripPlan.h"
#include "BrivelApp/Timeline/PrivacyLaneModel.h"
#include "BrivelApp/Timeline/WaveformLanePlan.h"
#include "BrivelApp/Timeline/ZoomLaneModel.h"
#include "BrivelApp/Timeline/TimelineGeometry.h"
#include "BrivelApp/Timeline/TimelineRuler.h"
#include "BrivelApp/Timeline/TimelineViewModel.h"
#include "BrivelApp/Timeline/TransportBarViewModel.h"
#include "EditorFixture.h"
#include "EventLoopWait.h"
#include "FakeTimelinePlayer.h"
#include "RenderEngine/tests/TestMedia.h"

#include "EditModel/Timeline.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace brivel {
namespace {

using test::FakeTimelinePlayer;

EditSegment segment(std::string id, double start, double end, double speed = 1, bool muted = false) {
    return EditSegment(std::move(id), start, end, speed, muted);
}

Rect rect(double x, double width, double height) { return Rect{x, 0, width, height}; }

// --- geometry ------------------------------------------------------------------------------------------

TEST(TimelineGeometryTest, MapsTimeAndXBothWaysClampedAndDegenerateGeometriesGiveZero) {
    const TimelineGeometry g{10, 1000};
    EXPECT_DOUBLE_EQ(g.x(2.5), 250);
    EXPECT_DOUBLE_EQ(g.x(-1), 0);
    EXPECT_DOUBLE_EQ(g.x(12), 1000);
    EXPECT_DOUBLE_EQ(g.editedTime(250), 2.5);
    EXPECT_DOUBLE_EQ(g.editedTime(-5), 0);
    EXPECT_DOUBLE_EQ(g.editedTime(1500), 10);

    const std::vector<EditSegment> segments{segment("a", 0, 4)};
    for (const TimelineGeometry& degenerate : {TimelineGeometry{0, 500}, TimelineGeometry{10, 0},
                                               TimelineGeometry{std::nan(""), 500}}) {
        EXPECT_EQ(degenerate.x(5), 0);
        EXPECT_EQ(degenerate.editedTime(100), 0);
        EXPECT_TRUE(degenerate.segmentRects(segments, 56).empty());
        EXPECT_TRUE(degenerate.zoomBadgeRects({ZoomRegion{"z", 0, 2}}, segments, 22).empty());
    }
}

TEST(TimelineGeometryTest, LaysSegmentsEndToEndByTheirClampedSpeed) {
    struct Case {
        const char* name;
        std::vector<EditSegment> segments;
        TimelineGeometry geometry;
        std::vector<TimelineGeometry::Item> expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"speed 1 then 2", {segment("a", 0, 4), segment("b", 10, 14, 2)}, {6, 600},
         {{"a", rect(0, 400, 56)}, {"b", rect(400, 200, 56)}}},
        {"speed 0.1 counts as 0.25", {segment("a", 0, 1, 0.1)}, {4, 400}, {{"a", rect(0, 400, 56)}}},
        {"speed 10 counts as 4", {segment("a", 0, 4, 10), segment("b", 4, 5)}, {2, 200},
         {{"a", rect(0, 100, 56)}, {"b", rect(100, 100, 56)}}},
        {"NaN speed counts as 1", {segment("a", 0, 2, nan)}, {2, 100}, {{"a", rect(0, 100, 56)}}},
        {"empty segment is kept with width 0", {segment("a", 0, 2), segment("b", 5, 5), segment("c", 6, 8)}, {4, 400},
         {{"a", rect(0, 200, 56)}, {"b", rect(200, 0, 56)}, {"c", rect(200, 200, 56)}}},
        {"past the duration clamps to the right edge", {segment("a", 0, 4), segment("b", 4, 8)}, {4, 400},
         {{"a", rect(0, 400, 56)}, {"b", rect(400, 0, 56)}}},
        {"duplicate ids pass through", {segment("a", 0, 1), segment("a", 1, 2)}, {2, 200},
         {{"a", rect(0, 100, 56)}, {"a", rect(100, 100, 56)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.geometry.segmentRects(c.segments, 56), c.expected);
    }
}

TEST(TimelineGeometryTest, PlacesZoomBadgesOnKeptMaterialOnly) {
    // Kept: 0-4 and 10-14 (edited 0-4, 4-8).
    const std::vector<EditSegment> segments{segment("a", 0, 4), segment("b", 10, 14)};
    const TimelineGeometry g{8, 800};
    const std::vector<ZoomRegion> regions{
        {"inside cut", 5, 8}, {"starts in cut", 6, 12}, {"past the end", 13, 20}, {"first", 1, 3}};
    const auto badges = g.zoomBadgeRects(regions, segments, 22);
    ASSERT_EQ(badges.size(), 3u);
    EXPECT_EQ(badges[0], (TimelineGeometry::Item{"starts in cut", rect(400, 200, 22)}));
    EXPECT_EQ(badges[1], (TimelineGeometry::Item{"past the end", rect(700, 100, 22)}));
    EXPECT_EQ(badges[2], (TimelineGeometry::Item{"first", rect(100, 200, 22)}));
}

// --- ruler ------------------------------------------------------------------------------------------------------

TEST(TimelineRulerTest, LabelsEveryFiveSecondsWhereTheyFitAndFormatsMinutesUnwrapped) {
    EXPECT_EQ(TimelineRuler::labelSeconds(100, {100, 1000}), (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(TimelineRuler::labelSeconds(50, {50, 1000}),
              (std::vector<int>{0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50}));
    EXPECT_EQ(TimelineRuler::labelSeconds(0, {0, 1000}), (std::vector<int>{0}));
    EXPECT_EQ(TimelineRuler::totalSeconds(12.3), 13);
    EXPECT_EQ(TimelineRuler::totalSeconds(-3), 0);
    EXPECT_EQ(TimelineRuler::totalSeconds(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(TimelineRuler::label(65), "01:05");
    EXPECT_EQ(TimelineRuler::label(3725), "62:05");
}

// --- filmstrip plan ----------------------------------------------------------------------------------------------

// Pictures are decoded on the cache's workers; a cache that goes while they decode does not
// wait for them, and they touch nothing of it afterwards.
TEST(FilmstripCache, DecodesOnItsWorkersAndGoesWithoutWaitingForThem) {
    QTemporaryDir folder;
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "screen.mp4";
    test::writeCounterFile(file, 0, 60, 1280, 720);
    {
        FilmstripCacheLive cache;
        cache.setTrack(CompositionTrack::wholeFile(file));
        cache.request(0.5, {160, 90}, 0);
        cache.request(3, {160, 90}, 0);
        ASSERT_TRUE(waitFor([&] {
            return !cache.cachedImage(0.5, {160, 90}).isNull() && !cache.cachedImage(3, {160, 90}).isNull();
        }));
        EXPECT_EQ(cache.cachedImage(0.5, {160, 90}).size(), QSize(160, 90));
        // A slot whose own picture is not there (a trim moved it) borrows the nearest one of its height.
        EXPECT_EQ(cache.nearestImage(2.2, 90), cache.cachedImage(3, {160, 90}));
        EXPECT_EQ(cache.nearestImage(1.5, 90), cache.cachedImage(0.5, {160, 90}));
        EXPECT_TRUE(cache.nearestImage(2.2, 56).isNull()) << "another height is another lane's";
    }
    for (int round = 0; round < 5; ++round) {
        auto cache = std::make_unique<FilmstripCacheLive>();
        cache->setTrack(CompositionTrack::wholeFile(file));
        for (int i = 0; i < 20; ++i) cache->request(0.1 * i, {320, 180}, 0);
        QCoreApplication::processEvents();
        cache.reset();  // the workers may be in the middle of a picture
    }
    ASSERT_TRUE(BackgroundJobs::waitForAll(10000));
    QCoreApplication::processEvents();  // pictures finished after their cache went land nowhere
}

TEST(FilmstripPlanTest, CutsCellsIntoSlotsShowingTheFrameUnderEachSlotCentre) {
    const double thumb = 56.0 * 16 / 9;
    // One 10-s segment over 250 pt: three slots, the last cut to what remains.
    const auto strips = FilmstripPlan::thumbnails({segment("a", 20, 30)}, {10, 250}, 56, thumb, 0.5);
    ASSERT_EQ(strips.size(), 1u);
    ASSERT_EQ(strips[0].thumbnails.size(), 3u);
    EXPECT_NEAR(strips[0].thumbnails[0].width, thumb, 1e-9);
    EXPECT_NEAR(strips[0].thumbnails[2].width, 250 - 2 * thumb, 1e-9);
    EXPECT_NEAR(strips[0].thumbnails[0].fileTime, 20 + thumb / 2 / 25 + 0.5, 1e-9);

    // A 40-pt segment gets one 40-pt slot; a negative file time is clamped to 0.
    const auto narrow = FilmstripPlan::thumbnails({segment("a", 0, 4), segment("b", 10, 20)}, {14, 140}, 56, thumb, -5);
    ASSERT_EQ(narrow[0].thumbnails.size(), 1u);
    EXPECT_EQ(narrow[0].thumbnails[0], (FilmstripPlan::Thumbnail{0, 40, 0}));
    EXPECT_EQ(narrow[1].thumbnails.size(), 2u);

    // Empty segments and a thumbnail width of 0 give empty strips.
    EXPECT_TRUE(FilmstripPlan::thumbnails({segment("a", 3, 3), segment("b", 3, 6)}, {3, 300}, 56, thumb, 0)[0]
                    .thumbnails.empty());
    for (const auto& strip : FilmstripPlan::thumbnails({segment("a", 0, 4)}, {4, 400}, 56, 0, 0))
        EXPECT_TRUE(strip.thumbnails.empty());
}

// --- the view model ------------------------------------------------------------------------------------------------

class TimelineModel : public ::testing::Test, protected test::EditorInEnglish {
protected:
    TimelineModel() : EditorInEnglish(60, std::nullopt, test::countedIds("ID")) {}
    void SetUp() override {
        player.editor = editor.get();
        timeline = std::make_unique<TimelineViewModel>(*editor, player, 200);
        timeline->setContentWidth(1000);
    }

    FakeTimelinePlayer player;
    std::unique_ptr<TimelineViewModel> timeline;
};

TEST_F(TimelineModel, TrimDragWorksFromTheEditAtItsStartAndIsOneUndoStep) {
    setSegments({segment("a", 0, 10), segment("b", 20, 30)});  // 20 s over 1000 pt
    const EditState before = editor->state();

    // Repeated events at one place give one edit: 100 pt is 2 s on the geometry of the start.
    for (int i = 0; i < 3; ++i) timeline->trimDragChanged(TimelineViewModel::TrimEdge::leading, 100);
    EXPECT_DOUBLE_EQ(editor->state().segments.front().start, 2);
    timeline->trimDragChanged(TimelineViewModel::TrimEdge::leading, 110);
    EXPECT_DOUBLE_EQ(editor->state().segments.front().start, 2.2);
    timeline->trimDragChanged(TimelineViewModel::TrimEdge::leading, 110);
    EXPECT_DOUBLE_EQ(editor->state().segments.front().start, 2.2);
    // Dragging back undoes part of the trim, as the pointer says.
    timeline->trimDragChanged(TimelineViewModel::TrimEdge::leading, 50);
    EXPECT_DOUBLE_EQ(editor->state().segments.front().start, 1);
    timeline->trimDragEnded();

    EXPECT_DOUBLE_EQ(editor->state().segments.front().start, 1);
    EXPECT_EQ(editor->state().segments.back(), before.segments.back());
    EXPECT_TRUE(editor->isDirty());
    editor->undo();
    EXPECT_EQ(editor->state(), before);  // one step for the whole drag
}

TEST_F(TimelineModel, AnEditMadeWhileATrimIsHeldStandsAndTheRestOfTheDragChangesNothing) {
    // An undo by key, or a press through the accessibility bus, while the pointer holds a trim.
    struct Case {
        const char* name;
        std::function<void(EditorViewModel&)> edit;
        std::function<void(const EditState& before, const EditState& after)> check;
    };
    const std::vector<Case> cases{
        {"an undo",
         [](EditorViewModel& e) { e.undo(); },
         [](const EditState& loaded, const EditState& after) { EXPECT_EQ(after, loaded); }},
        {"another commit",
         [](EditorViewModel& e) {
             EditState s = e.state();
             s.segments.back().end = 28;
             e.commit(s);
         },
         [](const EditState&, const EditState& after) {
             EXPECT_DOUBLE_EQ(after.segments.back().end, 28);
             EXPECT_DOUBLE_EQ(after.segments.front().start, 2);  // the preview it was made on
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditState loaded = editor->state();
        setSegments({segment("a", 0, 10), segment("b", 20, 30)});  // 20 s over 1000 pt
        timeline->trimDragChanged(TimelineViewModel::TrimEdge::leading, 100);
        EXPECT_DOUBLE_EQ(editor->state().segments.front().start, 2);
        c.edit(*editor);
        const EditState edited = editor->state();
        timeline->trimDragChanged(TimelineViewModel::TrimEdge::leading, 150);
        EXPECT_EQ(editor->state(), edited);
        timeline->trimDragEnded();
        EXPECT_EQ(editor->state(), edited);
        c.check(loaded, editor->state());
        // The next drag works again, from the edit as it is.
        timeline->trimDragChanged(TimelineViewModel::TrimEdge::leading, 50);
        timeline->trimDragEnded();
        EXPECT_NE(editor->state(), edited);
        editor->undo();
        EXPECT_EQ(editor->state(), edited);
        editor->commit(loaded);
    }
}

TEST_F(TimelineModel, TrimRefusalsAndNoOpDragsLeaveTheEditAndHistoryAlone) {
    const EditState loaded = editor->state();
    setSegments({segment("a", 0, 10)});  // 10 s over 1000 pt
    const EditState before = editor->state();

    // Left of the start: edited 0 maps to the first start; nothing changes, nothing is recorded.
    timeline->trimDragChanged(TimelineViewModel::TrimEdge::leading, -40);
    timeline->trimDragEnded();
    EXPECT_EQ(editor->state(), before);
    editor->undo();
    EXPECT_EQ(editor->state(), loaded);  // the step undone is the earlier edit, not the drag
    editor->redo();

    // Trailing end within 0.5 s of the start is refused: the last accepted place stays.
    timeline->trimDragChanged(TimelineViewModel::TrimEdge::trailing, 800);
    EXPECT_DOUBLE_EQ(editor->state().segments.back().end, 8);
    timeline->trimDragChanged(TimelineViewModel::TrimEdge::trailing, 3);
    EXPECT_DOUBLE_EQ(editor->state().segments.back().end, 8);
    timeline->trimDragEnded();
    EXPECT_DOUBLE_EQ(editor->state().segments.back().end, 8);

    // A single segment trims from both handles.
    timeline->trimDragChanged(TimelineViewModel::TrimEdge::leading, 250);  // 8 s over 1000 pt now
    timeline->trimDragEnded();
    EXPECT_DOUBLE_EQ(editor->state().segments.front().start, 2);
    EXPECT_DOUBLE_EQ(editor->state().segments.front().end, 8);
}

TEST_F(TimelineModel, LaysOutRowsByWhatTheProjectHas) {
    // The package has a microphone: ruler 16 + mic 36 + segments 64 + zoom 30.
    EXPECT_TRUE(timeline->hasMicTrack());
    EXPECT_DOUBLE_EQ(timeline->totalTracksHeight(), 146);
    editor->setMicrophonePlaybackURL(std::nullopt);
    EXPECT_TRUE(timeline->hasMicTrack());  // the manifest still has one

    struct Case {
        int regions;
        double laneHeight;
    };
    for (const Case c : {Case{1, 28}, Case{3, 92}, Case{5, 124}}) {
        EditState state = editor->state();
        state.privacyRegions.emplace();
        for (int i = 0; i < c.regions; ++i) {
            PrivacyRegion region;
            region.id = "p" + std::to_string(i);
            state.privacyRegions->push_back(region);
        }
        editor->commit(state);
        EXPECT_TRUE(timeline->showPrivacyLane());
        EXPECT_DOUBLE_EQ(timeline->privacyLaneHeight(), c.laneHeight);
        EXPECT_DOUBLE_EQ(timeline->totalTracksHeight(), 146 + 8 + c.laneHeight);
    }
    editor->setPrivacyRegions({});
    EXPECT_FALSE(timeline->showPrivacyLane());
    editor->setShowPrivacyEditor(true);
    EXPECT_DOUBLE_EQ(timeline->totalTracksHeight(), 146 + 8 + 28);
    editor->setShowPrivacyEditor(false);

    // A done transcript adds the word row; hiding lanes keeps every height.
    timeline->setDoneTranscript(Transcript{"en", {{0, 2, "hello there", std::nullopt}}, "2026-01-01T00:00:00Z", std::nullopt});
    EXPECT_DOUBLE_EQ(timeline->totalTracksHeight(), 146 + 28);
    timeline->toggleZoomLane();
    timeline->toggleWordsLane();
    EXPECT_FALSE(timeline->showZoomLane());
    EXPECT_DOUBLE_EQ(timeline->totalTracksHeight(), 146 + 28);
}

TEST_F(TimelineModel, RulerScrubsOrWithShiftSelectsARange) {
    setSegments({segment("a", 0, 20)});  // 20 s over 1000 pt
    player.playing = true;

    // A click while playing: fast seeks, an exact one at the end, and playback goes on.
    timeline->rulerDragChanged(500, 500, false);
    timeline->rulerDragChanged(500, 510, true);  // Shift pressed mid-scrub keeps scrubbing
    timeline->rulerDragEnded(500, 510);
    EXPECT_EQ(player.seeks, (std::vector<FakeTimelinePlayer::Seek>{{10, false}, {10.2, false}, {10.2, true}}));
    EXPECT_TRUE(player.playing);
    EXPECT_FALSE(timeline->selectedReplaceRange());

    // A Shift-drag from right to left leaves an ordered range; a short one leaves none.
    timeline->rulerDragChanged(600, 500, true);
    EXPECT_EQ(timeline->selectedReplaceRange(), (TimeRange{10, 12}));
    timeline->rulerDragChanged(600, 400, false);  // Shift released: still selecting
    timeline->rulerDragEnded(600, 400);
    EXPECT_EQ(timeline->selectedReplaceRange(), (TimeRange{8, 12}));
    EXPECT_TRUE(player.playing);

    timeline->rulerDragChanged(100, 110, true);
    EXPECT_TRUE(timeline->selectedReplaceRange());
    timeline->rulerDragEnded(100, 115);  // 0.3 s
    EXPECT_FALSE(timeline->selectedReplaceRange());

    // Past either end: 0 and the end of the edit.
    timeline->rulerDragChanged(10, -50, true);
    timeline->rulerDragEnded(10, 2000);
    EXPECT_EQ(timeline->selectedReplaceRange(), (TimeRange{0.2, 20}));
}

TEST_F(TimelineModel, TheRulerKeysSeekWithoutResumingAnEarlierScrubsPlayback) {
    setSegments({segment("a", 0, 20)});  // 20 s over 1000 pt
    player.playing = true;
    timeline->rulerDragChanged(500, 500, false);
    timeline->rulerDragEnded(500, 500);
    ASSERT_TRUE(player.playing);
    player.pause();
    const int plays = player.plays;

    // Paused after that scrub: neither an arrow key nor a later click starts playback.
    player.seeks.clear();
    timeline->stepPlayhead(10);
    timeline->rulerDragChanged(200, 200, false);
    timeline->rulerDragEnded(200, 200);
    EXPECT_FALSE(player.playing);
    EXPECT_EQ(player.plays, plays);
    EXPECT_EQ(player.seeks.front(), (FakeTimelinePlayer::Seek{10.2, true}));
}

TEST_F(TimelineModel, MicrophoneDragSelectsARangeAndAShortOneSelectsTheSegmentUnderIt) {
    setSegments({segment("a", 0, 10), segment("b", 20, 30)});  // 20 s over 1000 pt
    player.playing = true;
    timeline->microphoneDragChanged(600, 615);  // 0.3 s
    EXPECT_FALSE(player.playing);
    EXPECT_EQ(timeline->selectedTrack(), EditorTrackSelection::microphone);
    timeline->microphoneDragEnded(600, 615);
    EXPECT_FALSE(timeline->selectedReplaceRange());
    EXPECT_EQ(timeline->selectedSegmentID(), "b");
    EXPECT_EQ(timeline->selectedTrack(), EditorTrackSelection::microphone);
    // The segment's span shows on the microphone lane.
    EXPECT_TRUE(timeline->microphoneHighlightVisible());
    EXPECT_DOUBLE_EQ(timeline->microphoneHighlightX(), 500);
    EXPECT_DOUBLE_EQ(timeline->microphoneHighlightWidth(), 500);

    timeline->microphoneDragChanged(100, 200);
    timeline->microphoneDragEnded(100, 200);
    EXPECT_EQ(timeline->selectedReplaceRange(), (TimeRange{2, 4}));
}

TEST_F(TimelineModel, DeleteCutsOnTheScreenAndSilencesOnTheMicrophone) {
    setSegments({segment("a", 0, 10), segment("b", 20, 30)});
    EXPECT_FALSE(timeline->canDelete());

    timeline->selectSegment("a");
    timeline->setSelectedTrack(EditorTrackSelection::microphone);
    timeline->setSelectedReplaceRange(TimeRange{2, 4});
    ASSERT_TRUE(timeline->deleteSelection());
    ASSERT_TRUE(editor->state().trackMediaEdits);
    EXPECT_EQ(editor->state().trackMediaEdits->back().range, (TimeRange{2, 4}));
    EXPECT_EQ(editor->state().segments.size(), 2u);
    EXPECT_TRUE(timeline->selectedReplaceRange());  // the microphone keeps its selection

    // A range across two segments resolves to nothing: delete is off.
    timeline->setSelectedReplaceRange(TimeRange{8, 12});
    EXPECT_FALSE(timeline->canDelete());
    EXPECT_FALSE(timeline->deleteSelection());

    timeline->selectSegment("a");
    player.playing = true;
    ASSERT_TRUE(timeline->deleteSelection());
    EXPECT_FALSE(player.playing);
    EXPECT_EQ(editor->state().segments, (std::vector<EditSegment>{segment("b", 20, 30)}));
    EXPECT_FALSE(timeline->selectedSegmentID());
    EXPECT_FALSE(timeline->selectedReplaceRange());
}

TEST_F(TimelineModel, SegmentCellsCarryTheirBadgesAndSelection) {
    EditState state = editor->state();
    state.segments = {segment("a", 0, 10, 2, true), segment("b", 12, 22), segment("c", 30, 31.005)};
    state.screenFreezeRanges = std::vector<TimeRange>{{2, 3}, {22, 25}};  // the second only touches b
    editor->commit(state);
    timeline->selectSegment("a");

    const QVariantList cells = timeline->segmentCells();
    ASSERT_EQ(cells.size(), 3);
    const QVariantMap a = cells[0].toMap();
    EXPECT_TRUE(a["highlighted"].toBool());
    EXPECT_TRUE(a["frozen"].toBool());
    EXPECT_TRUE(a["muted"].toBool());
    EXPECT_EQ(a["speedText"].toString(), QStringLiteral("2×"));
    const QVariantMap b = cells[1].toMap();
    EXPECT_FALSE(b["frozen"].toBool());
    EXPECT_EQ(b["speedText"].toString(), QString());

    // On the microphone track the cell is not highlighted, but the handle still shows its grip.
    timeline->setSelectedTrack(EditorTrackSelection::microphone);
    EXPECT_FALSE(timeline->segmentCells()[0].toMap()["highlighted"].toBool());
    EXPECT_TRUE(timeline->leadingHandleSelected());

    // Cut markers: 2 s between a and b, 8 s between b and c, the rest after c.
    const QVariantList markers = timeline->cutMarkers();
    ASSERT_EQ(markers.size(), 3);
    EXPECT_EQ(markers[0].toMap()["label"].toString(), QStringLiteral("−2.0s"));
}

TEST_F(TimelineModel, AfterAReplacedPartEveryItemStandsWhereItPlays) {
    // A 45 s take whose part 15..20 was recorded again: the new take, appended at 45 s, plays
    // between the head and the tail. 40 s of edit over 1000 pt: 25 pt a second.
    EditState state = editor->state();
    state.segments = {segment("head", 0, 15), segment("take", 45, 50), segment("tail", 20, 40)};
    state.zoomRegions = {ZoomRegion{"z1", 5, 8, 2, 50, 50, 0.5, 0.5}, ZoomRegion{"z2", 25, 28, 2, 50, 50, 0.5, 0.5},
                         ZoomRegion{"z3", 46, 48, 2, 50, 50, 0.5, 0.5}};
    PrivacyRegion region;
    region.id = "p";
    region.start = 30;
    region.end = 35;
    state.privacyRegions = std::vector<PrivacyRegion>{region};
    editor->commit(state);
    timeline->setDoneTranscript(Transcript{
        "en", {{2, 4, "in the head", std::nullopt}, {30, 32, "in the tail", std::nullopt}}, "", std::nullopt});

    // Zoom badges at their edited places: 5..8, 25..28 (the tail plays from 20) and 16..18 (the take).
    const QVariantList badges = timeline->zoomLane()->badges();
    ASSERT_EQ(badges.size(), 3);
    const double centres[] = {6.5 * 25, 26.5 * 25, 17 * 25};
    for (int i = 0; i < 3; ++i) {
        const QVariantMap badge = badges[i].toMap();
        EXPECT_NEAR(badge["x"].toDouble() + badge["width"].toDouble() / 2, centres[i], 1e-6) << i;
    }
    // The privacy bar over 30..35, the words of the tail at 30..32.
    const QVariantMap row = timeline->privacyLane()->rows()[0].toMap();
    EXPECT_TRUE(row["hasBar"].toBool());
    EXPECT_NEAR(row["x"].toDouble(), 30 * 25, 1e-6);
    EXPECT_NEAR(row["width"].toDouble(), 5 * 25, 1e-6);
    const auto& chips = timeline->wordChips();
    ASSERT_EQ(chips.size(), 6u);
    EXPECT_NEAR(chips[3].x, 30 * 25, 1e-6);
    EXPECT_NEAR(chips[5].x + chips[5].width, 32 * 25, 1e-6);
    // Nothing was cut: what lies between the head and the take plays in the tail.
    EXPECT_TRUE(timeline->cutMarkers().isEmpty()) << timeline->cutMarkers().size();

    // A badge's length is how long it shows: 3 s of recording at double speed last 1.5 s.
    setSegments({segment("a", 0, 60, 2)});
    EXPECT_EQ(timeline->zoomLane()->badges()[1].toMap()["label"].toString(), QStringLiteral("1.5s"));
}

TEST_F(TimelineModel, ARefusalShowsAToastThatANewerOneRestarts) {
    editor->reject(0, 0.2);
    EXPECT_EQ(timeline->toastMessage(), editor->lastRejection());
    QTest::qWait(120);  // part of the first toast's time goes by before the newer refusal
    editor->reject(0, 3);
    const QString second = timeline->toastMessage();
    EXPECT_NE(second, QString());
    QTest::qWait(120);  // past the first one's time
    EXPECT_EQ(timeline->toastMessage(), second);
    EXPECT_TRUE(waitFor([&] { return timeline->toastMessage().isEmpty(); }, 2000));
}

TEST_F(TimelineModel, MicrophoneMuteToggleIsAnUndoableEdit) {
    EXPECT_FALSE(timeline->microphoneMuted());
    timeline->toggleMicrophoneMute();
    EXPECT_TRUE(timeline->microphoneMuted());
    editor->undo();
    EXPECT_FALSE(timeline->microphoneMuted());
}

// --- waveform ------------------------------------------------------------------------------------------------------

TEST(WaveformLanePlanTest, OneBarPerThreePointsScaledPerSegment) {
    struct Case {
        double width;
        std::size_t bars;
    };
    std::vector<float> samples(2000, 0.5f);
    for (const Case c : {Case{1, 1}, Case{4.5, 2}, Case{7.4, 2}, Case{7.5, 3}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(WaveformLanePlan::bars({segment("a", 0, 10)}, {10, c.width}, samples, 0, 0).size(), c.bars);
    }

    // A quiet segment beside a loud one is drawn at full height too; silence is 1 pt high.
    std::vector<float> levels(700, 0.0f);
    std::fill(levels.begin(), levels.begin() + 333, 0.9f);         // 0-10 s loud
    std::fill(levels.begin() + 333, levels.begin() + 666, 0.05f);  // 10-20 s quiet
    const auto bars = WaveformLanePlan::bars({segment("a", 0, 10), segment("b", 10, 20), segment("c", 20, 21)},
                                             {21, 63}, levels, 0, 30);
    ASSERT_EQ(bars.size(), 21u);
    EXPECT_DOUBLE_EQ(bars[0].height, 28);
    EXPECT_DOUBLE_EQ(bars[12].height, 28);
    EXPECT_DOUBLE_EQ(bars.back().height, 1);
    EXPECT_TRUE(bars[9].played);  // centre 28.5 <= 30
    EXPECT_FALSE(bars[10].played);

    // A segment beyond the samples (after the lead-in) gets no bars.
    EXPECT_TRUE(WaveformLanePlan::bars({segment("a", 30, 40)}, {10, 300}, levels, 0.5, 0).empty());
}

TEST(WaveformLanePlanTest, EveryBarLiesWithinItsSegment) {
    // Segment widths in points, laid end to end at 100 pt a second; the lane is as wide as they are.
    struct Case {
        const char* name;
        std::vector<double> widths;
    };
    const Case cases[] = {
        {"wide segments", {300, 120}},
        {"narrower than a point at the end", {100, 0.5}},
        {"narrower than a point between two", {60, 0.4, 60}},
        {"a point and a point and a half", {1, 1.5, 4.5, 7.4}},
        {"only a sliver", {0.3}},
    };
    const std::vector<float> samples(4000, 0.5f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<EditSegment> segments;
        double at = 0;
        for (double width : c.widths) {
            segments.push_back(segment(std::to_string(segments.size()), at, at + width / 100));
            at += width / 100;
        }
        const TimelineGeometry geometry{at, at * 100};
        const auto rects = geometry.segmentRects(segments, WaveformLanePlan::height);
        const auto bars = WaveformLanePlan::bars(segments, geometry, samples, 0, 0);
        std::size_t next = 0;
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const Rect& r = rects[i].rect;
            // The segment's bars are the next ones, in order, each inside it.
            for (; next < bars.size() && bars[next].centerX < r.maxX(); ++next) {
                const WaveformLanePlan::Bar& bar = bars[next];
                SCOPED_TRACE(::testing::Message() << "bar " << next << " of segment " << i);
                EXPECT_GE(bar.centerX - bar.width / 2, r.minX() - 1e-9);
                EXPECT_LE(bar.centerX + bar.width / 2, r.maxX() + 1e-9);
                EXPECT_GE(bar.width, std::min(1.0, r.width) - 1e-9) << "a point wide where the segment has room";
            }
        }
        EXPECT_EQ(next, bars.size()) << "bars beyond the last segment";
        EXPECT_FALSE(bars.empty());
    }
}

// --- lanes ---------------------------------------------------------------------------------------------------------

TEST_F(TimelineModel, WordChipsShareTheirSegmentsSpanAndAreMadeAgainOnlyWhenTheyMove) {
    setSegments({segment("a", 0, 10)});  // 10 s over 1000 pt
    timeline->setDoneTranscript(
        Transcript{"en", {{2, 4, "one  two\tthree\nfour five", std::nullopt}, {20, 22, "cut away", std::nullopt}}, "", std::nullopt});
    const auto& chips = timeline->wordChips();
    ASSERT_EQ(chips.size(), 5u);
    EXPECT_DOUBLE_EQ(chips[0].width, 40);
    EXPECT_DOUBLE_EQ(chips[2].x, 280);
    EXPECT_DOUBLE_EQ(chips[2].seekEditedTime, 3);
    EXPECT_EQ(timeline->wordChipAt(285), 2);
    EXPECT_EQ(timeline->wordChipAt(100), -1) << "before the first word";

    // A change that leaves the cuts alone leaves the chips as they were; a trim moves them.
    const std::uint64_t revision = timeline->wordChipsRevision();
    editor->setPadding(12);
    EXPECT_EQ(timeline->wordChipsRevision(), revision);
    setSegments({segment("a", 1, 10)});
    EXPECT_NE(timeline->wordChipsRevision(), revision);
    EXPECT_EQ(timeline->wordChips()[0].text, "one");
    EXPECT_NEAR(timeline->wordChips()[2].seekEditedTime, 2, 1e-9);
}

TEST_F(TimelineModel, ZoomDragsWorkFromTheRegionAtTheirStartAndStopAtNeighbours) {
    EditState state = editor->state();
    state.segments = {segment("a", 0, 20)};  // 20 s over 1000 pt: 50 pt a second
    state.zoomRegions = {ZoomRegion{"z1", 2, 4, 2}, ZoomRegion{"z2", 8, 10, 2}};
    editor->commit(state);
    ZoomLaneModel& lane = *timeline->zoomLane();

    lane.regionDragChanged("z1", ZoomLaneModel::Part::body, 150, 200);
    lane.regionDragChanged("z1", ZoomLaneModel::Part::body, 150, 200);  // same place, same result
    EXPECT_EQ(editor->selectedZoomRegionID(), "z1");
    EXPECT_DOUBLE_EQ(editor->state().zoomRegions[0].startTime, 3);
    EXPECT_DOUBLE_EQ(editor->state().zoomRegions[0].endTime, 5);
    const int refusals = editor->rejectionSeq();
    lane.regionDragChanged("z1", ZoomLaneModel::Part::body, 150, 450);  // onto z2: refused
    EXPECT_EQ(editor->rejectionSeq(), refusals + 1);
    EXPECT_DOUBLE_EQ(editor->state().zoomRegions[0].startTime, 3);
    lane.regionDragChanged("z1", ZoomLaneModel::Part::body, 150, -500);  // past the start: stops at 0
    EXPECT_DOUBLE_EQ(editor->state().zoomRegions[0].startTime, 0);
    EXPECT_DOUBLE_EQ(editor->state().zoomRegions[0].endTime, 2);
    lane.regionDragEnded();

    // The leading edge stops half a second before the end.
    lane.regionDragChanged("z2", ZoomLaneModel::Part::leading, 400, 900);
    lane.regionDragEnded();
    EXPECT_DOUBLE_EQ(editor->state().zoomRegions[1].startTime, 9.5);
}

TEST_F(TimelineModel, PressOnEmptyZoomLaneScrubsUntilItTravelsFourPoints) {
    setSegments({segment("a", 0, 20)});  // 50 pt a second
    ZoomLaneModel& lane = *timeline->zoomLane();
    editor->setSelectedZoomRegionID("old");
    player.playing = true;
    lane.laneDragChanged(100, 100);
    lane.laneDragChanged(100, 103);
    EXPECT_FALSE(player.playing);
    lane.laneDragEnded(100, 103);
    EXPECT_EQ(player.seeks.back(), (FakeTimelinePlayer::Seek{2.06, true}));
    EXPECT_TRUE(player.playing);
    EXPECT_FALSE(editor->selectedZoomRegionID());
    EXPECT_TRUE(editor->state().zoomRegions.empty());

    // Right to left, 4 pt or more: a rubber band, then a new region; the playhead stays.
    lane.laneDragChanged(400, 396);
    EXPECT_TRUE(lane.isCreating());
    lane.laneDragChanged(400, 300);
    EXPECT_DOUBLE_EQ(lane.rubberBandX(), 300);
    EXPECT_DOUBLE_EQ(lane.rubberBandWidth(), 100);
    const std::size_t seeks = player.seeks.size();
    lane.laneDragEnded(400, 300);
    ASSERT_EQ(editor->state().zoomRegions.size(), 1u);
    EXPECT_DOUBLE_EQ(editor->state().zoomRegions[0].startTime, 6);
    EXPECT_DOUBLE_EQ(editor->state().zoomRegions[0].endTime, 8);
    EXPECT_EQ(player.seeks.size(), seeks);
}

TEST_F(TimelineModel, PrivacyDragPublishesADraftAndCommitsItOnceAtTheEnd) {
    EditState state = editor->state();
    state.segments = {segment("a", 0, 20)};  // 50 pt a second
    PrivacyRegion region;
    region.id = "p";
    region.start = 4;
    region.end = 8;
    state.privacyRegions = std::vector<PrivacyRegion>{region};
    editor->commit(state);
    const EditState before = editor->state();
    PrivacyLaneModel& lane = *timeline->privacyLane();
    const double frame = 1.0 / package.manifest.fps;

    lane.dragChanged("p", PrivacyLaneModel::Drag::end, 50);
    lane.dragChanged("p", PrivacyLaneModel::Drag::end, 100);
    EXPECT_EQ(editor->state(), before);  // nothing committed while dragging
    ASSERT_TRUE(editor->privacyDraft());
    EXPECT_DOUBLE_EQ(*editor->privacyDraft()->end, 10);
    EXPECT_NEAR(player.seeks.back().edited, 10 - frame, 1e-9);  // the last frame inside
    EXPECT_EQ(editor->selectedPrivacyRegionID(), "p");
    EXPECT_EQ(lane.rows()[0].toMap()["label"].toString(), "1 · 6.0s");
    lane.dragEnded();
    EXPECT_FALSE(editor->privacyDraft());
    EXPECT_DOUBLE_EQ(*editor->state().privacyRegions->front().end, 10);
    editor->undo();
    EXPECT_EQ(editor->state(), before);

    // A tap selects and seeks to the start without a draft; a narrow bar is drawn 30 pt wide.
    lane.tap("p");
    EXPECT_EQ(player.seeks.back(), (FakeTimelinePlayer::Seek{4, true}));
    EXPECT_FALSE(editor->privacyDraft());
    timeline->setContentWidth(40);
    EXPECT_DOUBLE_EQ(lane.rows()[0].toMap()["width"].toDouble(), 30);
    EXPECT_EQ(lane.rows()[0].toMap()["label"].toString(), QString());

    // A drag left pending when the timeline goes is committed.
    lane.dragChanged("p", PrivacyLaneModel::Drag::move, 10);
    timeline.reset();
    EXPECT_FALSE(editor->privacyDraft());
    EXPECT_NE(editor->state(), before);
}

// --- transport bar ---------------------------------------------------------------------------------------------------

TEST(TransportBarTest, FormatsTimesAndSpeeds) {
    struct TimeCase {
        double seconds;
        const char* text;
    };
    for (const TimeCase c : {TimeCase{-1, "00:00"}, TimeCase{std::nan(""), "00:00"}, TimeCase{59.9, "00:59"},
                             TimeCase{3600, "60:00"}, TimeCase{3725, "62:05"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(TransportBarViewModel::formatTime(c.seconds), c.text);
    }
    // A length is rounded as the library rounds it: a 0.6 s take is not "00:00" long.
    for (const TimeCase c : {TimeCase{0.6, "00:01"}, TimeCase{120.56, "02:01"}, TimeCase{59.4, "00:59"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(TransportBarViewModel::formatDuration(c.seconds), c.text);
        EXPECT_EQ(TransportBarViewModel::formatDuration(c.seconds).mid(1),
                  RecordingsLibrary::formattedDuration(c.seconds));
    }
    struct SpeedCase {
        float rate;
        const char* text;
    };
    for (const SpeedCase c : {SpeedCase{1.25f, "1.25x"}, SpeedCase{3, "3x"}, SpeedCase{0.8f, "0.8x"},
                              SpeedCase{0.75f, "0.75x"}, SpeedCase{1, "1x"}}) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(TransportBarViewModel::speedLabel(c.rate), c.text);
    }
    // The Russian interface writes the same shapes with its decimal comma.
    QSettings().setValue(BrivelL10n::languageSettingsKey(), QStringLiteral("russian"));
    BrivelL10n::languageSettingChanged();
    EXPECT_EQ(TransportBarViewModel::speedLabel(1.25f), QStringLiteral("1,25x"));
    EXPECT_EQ(TransportBarViewModel::speedLabel(2), QStringLiteral("2x"));
    QSettings().remove(BrivelL10n::languageSettingsKey());
    BrivelL10n::languageSettingChanged();
}

class TransportBar : public TimelineModel {
protected:
    void SetUp() override {
        TimelineModel::SetUp();
        bar = std::make_unique<TransportBarViewModel>(*timeline);
        setSegments({segment("a", 0, 10), segment("b", 20, 30)});
    }
    std::unique_ptr<TransportBarViewModel> bar;
};

TEST_F(TransportBar, PopoversOpenOneAtATimeAndCloseWhenTheSelectionMoves) {
    bar->openPanel("track");
    bar->openPanel("playbackSpeed");
    bar->panelDismissed("track");  // the old popover's dismissal leaves the new one open
    EXPECT_EQ(bar->activePanel(), "playbackSpeed");
    timeline->selectSegment("a");
    EXPECT_EQ(bar->activePanel(), QString());

    // Choosing a track closes first; the track changes on a later turn.
    bar->openPanel("track");
    bar->chooseTrack("microphone");
    EXPECT_EQ(bar->activePanel(), QString());
    EXPECT_EQ(timeline->selectedTrack(), EditorTrackSelection::screen);
    EXPECT_TRUE(waitFor([&] { return timeline->selectedTrack() == EditorTrackSelection::microphone; }));

    // The segment panel needs a replaceable selection.
    timeline->setSelectedReplaceRange(TimeRange{1, 1.3});
    EXPECT_FALSE(bar->canReplaceSelection());
    EXPECT_TRUE(bar->canDelete());
    bar->openPanel("segment");
    EXPECT_EQ(bar->activePanel(), QString());
}

TEST_F(TransportBar, SegmentPanelRowsEditTheSelectedSegmentOrRange) {
    timeline->selectSegment("b");
    EXPECT_EQ(bar->panelRangeText(), "00:10–00:20");
    bar->toggleSegmentMute();
    bar->chooseSegmentSpeed(1.5);
    ASSERT_TRUE(waitFor([&] { return editor->state().segments[1].speed == 1.5; }));
    EXPECT_TRUE(editor->state().segments[1].muted);

    // A freeze covering the whole segment offers restore; restoring takes it out again.
    bar->freezeVideo();
    ASSERT_TRUE(waitFor([&] { return bar->canRestoreVideo(); }));
    bar->restoreVideo();
    ASSERT_TRUE(waitFor([&] { return !bar->canRestoreVideo(); }));

    // Removing the voice twice over one range adds two silent microphone edits.
    timeline->setSelectedReplaceRange(TimeRange{1, 3});
    bar->removeVoice();
    bar->removeVoice();
    ASSERT_TRUE(waitFor([&] { return editor->state().trackMediaEdits && editor->state().trackMediaEdits->size() == 2; }));
    EXPECT_EQ(editor->state().trackMediaEdits->front().range, (TimeRange{1, 3}));
    EXPECT_FALSE(editor->state().trackMediaEdits->front().relativeFile);
}

TEST_F(TransportBar, HandsTheReplaceableRangeToTheEditorWindow) {
    QSignalSpy voiceovers(bar.get(), &TransportBarViewModel::voiceoverRequested);
    timeline->selectSegment("b");
    player.playing = true;
    bar->recordVoice();
    ASSERT_TRUE(waitFor([&] { return voiceovers.size() == 1; }));
    EXPECT_FALSE(player.playing);
    EXPECT_EQ(voiceovers[0][0].toDouble(), 20);
    EXPECT_EQ(voiceovers[0][1].toDouble(), 30);

    // A range shorter than 0.5 s is nothing to replace.
    QSignalSpy takes(bar.get(), &TransportBarViewModel::replaceTakeRequested);
    timeline->setSelectedReplaceRange(TimeRange{1, 1.2});
    bar->replaceTake();
    QTest::qWait(20);  // room for a request that must not come
    EXPECT_EQ(takes.size(), 0);
}

}  // namespace
}  // namespace brivel
