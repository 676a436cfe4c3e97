/*
 * Unit tests for three pieces of cursor and screen capture: mapping desktop pixels into normalized
 * picture coordinates, turning polled button readings into press and release changes, and a
 * watchdog that counts stale screen-health ticks. Each test feeds plain values through one object
 * and checks what it returns. screenTick builds the single-track health snapshot that the watchdog
 * tests replay.
 */
#include "SessionControl/CursorCaptureGeometry.h"
#include "SessionControl/CursorClickPolling.h"
#include "SessionControl/ScreenStallWatchdog.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brivel {
namespace {

TEST(CursorCaptureGeometry, MapsDesktopPixelsIntoThePicture) {
    // The frame starts at (100, 100) and is 200 wide and 100 high, so (150, 150) maps to
    // ((150-100)/200, (150-100)/100) = (0.25, 0.5). The frame is half-open: it holds its left and
    // top edges but not x = 300 or y = 200.
    const CursorCaptureGeometry geometry{{100, 100, 200, 100}};
    struct Case {
        const char* name;
        double x, y;
        std::optional<NormalizedPoint> expected;
    };
    const Case cases[] = {
        {"inside", 150, 150, NormalizedPoint{0.25, 0.5}},
        {"top-left corner belongs to the frame", 100, 100, NormalizedPoint{0, 0}},
        {"right edge does not", 300, 150, std::nullopt},
        {"bottom edge does not", 150, 200, std::nullopt},
        {"left of the frame", 99.5, 150, std::nullopt},
        {"not a number", NAN, 150, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(geometry.normalizedPoint(c.x, c.y), c.expected);
    }
    // A zero or NaN width yields no point at all, even at the frame's own origin.
    const CursorCaptureGeometry noWidth{{0, 0, 0, 100}};
    const CursorCaptureGeometry unknownWidth{{0, 0, NAN, 100}};
    EXPECT_EQ(noWidth.normalizedPoint(0, 0), std::nullopt);
    EXPECT_EQ(unknownWidth.normalizedPoint(0, 0), std::nullopt);
}

TEST(CursorClickPolling, ReportsOnlyChangesOfTheButton) {
    // Constructed with the button's state when tracking begins. update returns a value only when a
    // reading differs from the one before, so the eleven held readings give one press.
    CursorClickPolling polling(false);
    std::vector<bool> clicks;
    // Held across ten readings, then released.
    const bool readings[] = {false, true, true, true, true, true, true, true, true, true, true, false, false};
    for (const bool down : readings)
        if (const auto change = polling.update(down)) clicks.push_back(*change);
    EXPECT_EQ(clicks, (std::vector<bool>{true, false}));
    EXPECT_EQ(CursorClickPolling(true).update(true), std::nullopt);  // held since before tracking began
}

// Fakes one health tick carrying only a screen track. sampled = false leaves lastSampleAt unset,
// as before the first frame arrives.
CaptureHealthSnapshot screenTick(CaptureHealthStatus status, bool sampled = true) {
    CaptureHealthSnapshot snapshot;
    TrackHealthSnapshot screen;
    screen.track = CaptureTrack::screen;
    screen.status = status;
    if (sampled) screen.lastSampleAt = 1;
    snapshot.tracks.push_back(screen);
    return snapshot;
}

TEST(ScreenStallWatchdog, AsksForOneRebuildPerFourStaleTicks) {
    ScreenStallWatchdog watchdog;
    std::vector<int> firedAt;
    for (int tick = 1; tick <= 9; ++tick)
        if (watchdog.observe(screenTick(CaptureHealthStatus::stale))) firedAt.push_back(tick);
    // Stale ticks 1 to 4 fire at the fourth, then the count restarts, so ticks 5 to 8 fire at 8
    // and tick 9 opens a new run.
    EXPECT_EQ(firedAt, (std::vector<int>{4, 8}));
}

TEST(ScreenStallWatchdog, AnyOtherTickStartsTheCountAgain) {
    const CaptureHealthSnapshot stale = screenTick(CaptureHealthStatus::stale);
    const CaptureHealthSnapshot breaks[] = {
        screenTick(CaptureHealthStatus::healthy),
        screenTick(CaptureHealthStatus::stale, false),  // before the first frame
        CaptureHealthSnapshot{},                        // no screen track (camera-only)
    };
    for (const CaptureHealthSnapshot& interruption : breaks) {
        ScreenStallWatchdog watchdog;
        // Three stale ticks, one break, three more. Had the break not reset the count, the first
        // stale tick after it would already have fired.
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(watchdog.observe(stale));
        EXPECT_FALSE(watchdog.observe(interruption));
        for (int i = 0; i < 3; ++i) EXPECT_FALSE(watchdog.observe(stale));
        EXPECT_TRUE(watchdog.observe(stale));
    }
}

}  // namespace
}  // namespace brivel
