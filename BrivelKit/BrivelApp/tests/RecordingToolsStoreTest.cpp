/*
 * Tests the drawing store with no windows involved. The cases cover which finished marks are kept,
 * how extend thins freehand strokes and moves shape ends, and how lasers fade on an injected
 * clock. They also cover what undo and blur removal take, and how snapshots turn desktop points
 * into fractions of a capture frame. The last test checks colour parsing and that a reader on
 * another thread never sees the revision go backwards. Each change raises annotationRevision, and
 * several tests count those raises exactly.
 */
#include "BrivelApp/PrivacyDrawing/RecordingToolsStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace brivel {
namespace {

using Stroke = RecordingToolsStore::Stroke;

// The returned clock captures this, so the ManualClock must outlive any store using it. Tests move
// time by assigning now.
struct ManualClock {
    double now = 100;
    RecordingToolsStore::Clock clock() {
        return [this] { return now; };
    }
};

const RecordingToolColor red = RecordingToolColor::palette()[0];

void drag(RecordingToolsStore& store, RecordingTool tool, Point from, Point to) {
    store.begin(tool, red, from);
    store.extend(to);
    store.finish();
}

TEST(RecordingToolsStore, FinishKeepsOnlyMarksBigEnough) {
    struct Case {
        const char* name;
        RecordingTool tool;
        Point to;
        bool kept;
    };
    // Every stroke starts at (10,10). A pen click is kept even without movement. Arrows and
    // rectangles of 5 by 5 are dropped, while an arrow 6 across and 0 down is kept. A 10 by 5 blur
    // is dropped, while a 6 by 6 blur is kept.
    const Case cases[] = {
        {"pen click without movement", RecordingTool::pen, {10, 10}, true},
        {"arrow 5 by 5", RecordingTool::arrow, {15, 15}, false},
        {"arrow 6 across, 0 down", RecordingTool::arrow, {16, 10}, true},
        {"rectangle 5 by 5", RecordingTool::rectangle, {15, 15}, false},
        {"blur 10 by 5", RecordingTool::blurArea, {20, 15}, false},
        {"blur 6 by 6", RecordingTool::blurArea, {16, 16}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingToolsStore store;
        store.begin(c.tool, red, {10, 10});
        if (c.to != Point{10, 10}) store.extend(c.to);
        const std::int64_t before = store.annotationRevision();
        store.finish();
        EXPECT_EQ(store.annotationRevision(), before + 1) << "finish always raises the revision";
        EXPECT_EQ(store.items().size(), c.kept ? 1u : 0u);
        EXPECT_FALSE(store.active());
    }
    RecordingToolsStore store;
    drag(store, RecordingTool::blurArea, {16, 16}, {10, 10});  // dragged up and left
    // Dragging up and left still gives a rectangle with its corner at the smaller point and a
    // positive size.
    EXPECT_EQ(store.blurAreas(), (std::vector<Rect>{{10, 10, 6, 6}}));
}

TEST(RecordingToolsStore, ExtendThinsFreehandAndMovesTheEndOfShapes) {
    RecordingToolsStore store;
    store.begin(RecordingTool::pen, red, {0, 0});
    std::int64_t revision = store.annotationRevision();
    store.extend({1, 0.4});  // 1.4 away: dropped, but still a change
    EXPECT_EQ(store.active()->points.size(), 1u);
    EXPECT_EQ(store.annotationRevision(), ++revision);
    store.extend({1, 0.5});
    EXPECT_EQ(store.active()->points, (std::vector<Point>{{0, 0}, {1, 0.5}}));

    store.begin(RecordingTool::arrow, red, {0, 0});
    EXPECT_EQ(store.active()->points.size(), 1u);
    store.extend({1, 0.4});
    store.extend({30, 20});
    // A shape keeps only two points, its start and its latest end, so (30,20) replaces the earlier
    // move.
    EXPECT_EQ(store.active()->points, (std::vector<Point>{{0, 0}, {30, 20}}));
}

TEST(RecordingToolsStore, LasersHoldThenFadeAndLeaveAtTheirExpiry) {
    ManualClock time;
    RecordingToolsStore store(time.clock());
    const CaptureDesktopRect frame{0, 0, 100, 100};
    drag(store, RecordingTool::laser, {10, 10}, {50, 50});
    const double finishedAt = time.now;
    const struct {
        double after;
        double opacity;
    } fade[] = {{0.9, 1.0}, {1.2, 0.5}, {1.5, 0.0}};
    for (const auto& step : fade) {
        time.now = finishedAt + step.after;
        const auto marks = store.annotations(frame);
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_NEAR(marks[0].opacity, step.opacity, 1e-9) << step.after;
        EXPECT_TRUE(marks[0].glow);
    }
    time.now = finishedAt + 1.4;
    // At 1.4 s the laser is still there, so the tick reports that lasers remain. At 1.5 s the tick
    // removes it, returns false, and raises the revision once.
    EXPECT_TRUE(store.tickLasers());
    time.now = finishedAt + 1.5;
    const std::int64_t revision = store.annotationRevision();
    EXPECT_FALSE(store.tickLasers());
    EXPECT_TRUE(store.items().empty());
    EXPECT_EQ(store.annotationRevision(), revision + 1);
    EXPECT_FALSE(store.tickLasers());
    EXPECT_EQ(store.annotationRevision(), revision + 1) << "nothing to tick changes nothing";
}

TEST(RecordingToolsStore, UndoAndBlurRemovalTakeTheNewestFittingItem) {
    RecordingToolsStore store;
    drag(store, RecordingTool::laser, {0, 0}, {9, 9});
    std::int64_t revision = store.annotationRevision();
    // With only a laser stored, undo removes nothing but still raises the revision.
    store.undo();
    EXPECT_EQ(store.items().size(), 1u) << "lasers are never undone";
    EXPECT_EQ(store.annotationRevision(), revision + 1);

    drag(store, RecordingTool::pen, {0, 0}, {9, 9});
    drag(store, RecordingTool::laser, {0, 0}, {9, 9});
    store.undo();  // [laser, pen, laser] -> the pen goes
    EXPECT_EQ(store.permanentCount(), 0);
    EXPECT_EQ(store.items().size(), 2u);

    drag(store, RecordingTool::blurArea, {0, 0}, {20, 20});
    drag(store, RecordingTool::blurArea, {10, 10}, {30, 30});
    revision = store.annotationRevision();
    // A point in no area returns false and leaves the revision alone. (15,15) lies in both areas.
    EXPECT_FALSE(store.removeBlurArea({50, 50}));
    EXPECT_EQ(store.annotationRevision(), revision);
    EXPECT_TRUE(store.removeBlurArea({15, 15}));
    EXPECT_EQ(store.blurAreas(), (std::vector<Rect>{{0, 0, 20, 20}})) << "the newer of two overlapping goes";
}

TEST(RecordingToolsStore, SnapshotsAreInTheCaptureFramesFractions) {
    RecordingToolsStore store;
    drag(store, RecordingTool::blurArea, {0, 0}, {50, 50});         // A: outside the frame
    drag(store, RecordingTool::blurArea, {150, 150}, {250, 200});   // B: inside
    drag(store, RecordingTool::blurArea, {350, 200}, {450, 300});   // C: half outside
    drag(store, RecordingTool::marker, {100, 100}, {500, 100});     // runs past the right edge
    store.begin(RecordingTool::blurArea, red, {200, 200});          // pending: not a mark
    store.extend({220, 220});
    // Worked example with a frame starting at 100,100, 300 wide and 200 high. Area B starts at x
    // (150-100)/300 = 50/300 and is 50/200 high. Area C is cut at 400, so its width is 50/300.
    // Area A is dropped, and the areas left are numbered 1 and 2 in order.
    const CaptureDesktopRect frame{100, 100, 300, 200};

    const ScreenAnnotationSnapshot snapshot = store.annotationSnapshot(frame);
    EXPECT_EQ(snapshot.revision, store.annotationRevision());
    ASSERT_EQ(snapshot.blurRegions.size(), 2u);
    EXPECT_EQ(snapshot.blurRegions[0].id, "tools-blur-1");
    EXPECT_NEAR(snapshot.blurRegions[0].x, 50.0 / 300, 1e-12);
    EXPECT_NEAR(snapshot.blurRegions[0].height, 50.0 / 200, 1e-12);
    EXPECT_EQ(snapshot.blurRegions[0].strength, 28);
    EXPECT_EQ(snapshot.blurRegions[1].id, "tools-blur-2");
    EXPECT_NEAR(snapshot.blurRegions[1].width, 50.0 / 300, 1e-12) << "only the inside half";

    ASSERT_EQ(snapshot.annotations.size(), 1u);
    const ScreenAnnotation& marker = snapshot.annotations[0];
    // Marker points are divided by the frame width and not cut at its edge, so x 500 becomes
    // 400/300. The line width of 18 is divided by the frame height, 200.
    EXPECT_EQ(marker.points, (std::vector<Point>{{0, 0}, {400.0 / 300, 0}})) << "not clipped";
    EXPECT_NEAR(marker.opacity, 0.4, 1e-12);
    EXPECT_NEAR(marker.lineWidth, 18.0 / 200, 1e-12);
    // The unfinished blur is kept out of the snapshot but can still be read through
    // pendingBlurArea.
    EXPECT_EQ(store.pendingBlurArea(), (Rect{200, 200, 20, 20}));

    // A frame of zero height gives empty lists but still carries the current revision.
    const ScreenAnnotationSnapshot flat = store.annotationSnapshot({100, 100, 300, 0});
    EXPECT_EQ(flat.revision, store.annotationRevision());
    EXPECT_TRUE(flat.annotations.empty());
    EXPECT_TRUE(flat.blurRegions.empty());
}

TEST(RecordingToolsStore, ColoursComeFromTheirHexText) {
    // Each channel is its hex pair divided by 255. Malformed or empty text gives 0 channels.
    EXPECT_EQ(RecordingToolColor::fromHex("#3B82F6"), (RecordingToolColor{"#3B82F6", 59 / 255.0, 130 / 255.0, 246 / 255.0}));
    EXPECT_EQ(RecordingToolColor::fromHex("#zz").red, 0);
    EXPECT_EQ(RecordingToolColor::fromHex("").blue, 0);
    EXPECT_EQ(RecordingToolColor::palette().front().hex, "#F43F5E");
}

// The recorder reads while the main thread draws: every snapshot is at least as new as its revision.
TEST(RecordingToolsStore, ReadersOnAnotherThreadSeeNoSnapshotOlderThanItsRevision) {
    RecordingToolsStore store;
    std::atomic<bool> done = false;
    std::thread recorder([&] {
        std::int64_t last = -1;
        while (!done) {
            const ScreenAnnotationSnapshot s = store.annotationSnapshot({0, 0, 1000, 1000});
            EXPECT_GE(s.revision, last);
            last = s.revision;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        store.begin(RecordingTool::pen, red, {0, 0});
        store.extend({static_cast<double>(i % 50), 3});
        store.finish();
        if (i % 7 == 0) store.undo();
    }
    done = true;
    recorder.join();
    // Worked example: each pass raises the revision three times, once each for begin, extend and
    // finish, which gives 6000. Undo runs for i = 0, 7, …, 1995, which is 286 times, and
    // (2000+6)/7 also gives 286.
    EXPECT_EQ(store.annotationRevision(), 2000 * 3 + (2000 + 6) / 7);
}

}  // namespace
}  // namespace brivel
