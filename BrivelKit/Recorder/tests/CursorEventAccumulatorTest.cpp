/*
 * Checks CursorEventAccumulator, which stores cursor moves, clicks and key presses with times and
 * positions. A move is kept only when it comes at least the interval after the last kept move.
 * events() returns everything as recorded, while timeline() gives the events sorted by time.
 */
#include "Recorder/CursorEventAccumulator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brivel {
namespace {

using T = CursorEventType;

TEST(CursorEventAccumulator, ThinsMovesFromTheLastRecordedOne) {
    struct Case { const char* name; double interval; std::vector<double> moves; std::vector<double> kept; };
    // The interval 1/60 s is about 0.0167 s, so 0.01 is dropped and 0.02 kept. A move exactly one
    // interval after the last kept one is kept. A move earlier than the last kept one is dropped,
    // even with interval 0.
    const Case cases[] = {
        {"first always kept, then one per interval", 1.0 / 60, {0, 0.01, 0.02}, {0, 0.02}},
        {"exactly one interval later is kept", 0.5, {1, 1.5, 1.9, 2.0}, {1, 1.5, 2.0}},
        {"earlier than the last recorded is dropped", 1.0 / 60, {1.0, 0.5}, {1.0}},
        {"interval 0 keeps all but going back", 0, {1, 1, 2, 1.5}, {1, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CursorEventAccumulator a(c.interval);
        for (double t : c.moves) a.recordMove(t, 0.5, 0.5);
        std::vector<double> kept;
        for (const auto& e : a.events()) kept.push_back(e.t);
        EXPECT_EQ(kept, c.kept);
    }
}

TEST(CursorEventAccumulator, ClicksAndKeysAreNeverThinnedAndDoNotMoveTheThinning) {
    CursorEventAccumulator a(1.0 / 60);
    a.recordMove(0, -0.2, 1.4);
    a.recordClick(0.005, std::nan(""), 0.3, true);
    a.recordMove(0.01, 0.1, 0.1);  // still too soon after the move at 0
    a.recordClick(0.006, 0.3, 0.3, false);
    a.recordKey(3);
    // Positions are clamped to the range 0 to 1 and NaN becomes 0, so (-0.2, 1.4) is stored as (0,
    // 1). A key event has no position and is stored at (0, 0).
    const std::vector<CursorEvent> expected = {
        {0, 0, 1, T::move}, {0.005, 0, 0.3, T::down}, {0.006, 0.3, 0.3, T::up}, {3, 0, 0, T::key}};
    EXPECT_EQ(a.events(), expected);
}

TEST(CursorEventAccumulator, TimelineSortsByTimeAndKeepsTheRecordingOrder) {
    CursorEventAccumulator a(1.0 / 60);
    EXPECT_TRUE(a.timeline().events().empty());
    a.recordMove(2, 0.5, 0.5);
    a.recordClick(1, 0.2, 0.2, true);
    a.recordClick(1, 0.2, 0.2, false);
    // A click with a NaN time stays in events() but is left out of the timeline. The timeline puts
    // the two clicks at 1 s, in recording order, before the move at 2 s.
    a.recordClick(std::nan(""), 0.2, 0.2, true);
    const auto events = a.timeline().events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, T::down);
    EXPECT_EQ(events[1].type, T::up);
    EXPECT_EQ(events[2].type, T::move);
    EXPECT_EQ(a.events().size(), 4u);  // the stored events stay as recorded
}

}  // namespace
}  // namespace brivel
