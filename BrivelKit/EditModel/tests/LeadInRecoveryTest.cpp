/*
 * Checks the timing helpers that line separately recorded media up with the session clock.
 * Microphone and screen lead-ins are session start minus track start in seconds. Missing or
 * non-finite host times give 0 (microphone) or the raw value (screen). A chunked microphone track
 * gives 0, and a screen with continuations can rebuild its start from the first continuation. The
 * file also checks that a playback target is clamped into a file's duration and that an anchor is
 * corrected from the given offset.
 */
#include "EditModel/LeadInRecovery.h"

#include <gtest/gtest.h>

#include <limits>

namespace brivel {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Only the three host times and the duration are set; every other manifest field keeps its
// default, so each case isolates the inputs the lead-in code reads.
ProjectManifest withHostTimes(std::optional<double> session, std::optional<double> mic,
                              std::optional<double> screen, double duration) {
    ProjectManifest m;
    m.sessionStartHostTime = session;
    m.micStartHostTime = mic;
    m.screenStartHostTime = screen;
    m.durationSeconds = duration;
    return m;
}

TEST(MicLeadIn, HostClockForASingleFileNoneForChunks) {
    struct Case {
        const char* name;
        std::optional<double> session, mic;
        bool chunked;
        double expected;
    };
    // Expected values are session minus microphone start, e.g. 100 - 101.5 = -1.5, so a late start
    // gives a negative lead-in with no cap at -1 s.
    const Case cases[] = {
        {"microphone started before the session", 100.0, 99.7, false, 100.0 - 99.7},
        {"slightly after", 100.0, 100.5, false, -0.5},
        {"more than a second after: its first sound was heard then", 100.0, 101.5, false, -1.5},
        {"long after", 100.0, 130.0, false, -30},
        {"no microphone start", 100.0, std::nullopt, false, 0},
        {"no session start", std::nullopt, 99.0, false, 0},
        {"infinite start", 100.0, inf, false, 0},
        {"NaN start", 100.0, nan, false, 0},
        {"chunks carry their session times", 100.0, 101.5, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectManifest m = withHostTimes(c.session, c.mic, std::nullopt, 60);
        // A microphone track with one sealed chunk (sequence 0, session 1.5 to 5, media 3.5 s) is
        // enough to make the lead-in 0 whatever the host times say.
        if (c.chunked)
            m.mediaTracks = std::vector<MediaTrackDescriptor>{MediaTrackDescriptor{
                MediaTrackRole::microphone, {MediaChunkDescriptor{"mic/0.m4a", 0, 1.5, 5, 3.5, MediaChunkState::sealed}}}};
        EXPECT_EQ(MicLeadIn::of(m), c.expected);
    }
}

TEST(ScreenLeadInRecovery, RawLeadInOrRebuiltFromTheFirstContinuation) {
    struct Case {
        const char* name;
        std::optional<double> screen;
        std::vector<ScreenContinuation> continuations;
        std::optional<double> primaryDuration;
        double expected;
    };
    // Session start 100 throughout.
    const Case cases[] = {
        {"screen started before the session", 99.5, {}, 31.0, 0.5},
        {"wrong start, no continuations: raw", 102.0, {}, 31.0, -2},
        {"wrong start, continuation 30 s in, primary 31 s", 102.0, {{"screen-continued-1.mp4", 130.0}}, 31.0, 1},
        {"wrong start, primary 29 s", 102.0, {{"screen-continued-1.mp4", 130.0}, {"c2", 140.0}}, 29.0, 0},
        {"wrong start, no primary duration: raw", 102.0, {{"screen-continued-1.mp4", 130.0}}, std::nullopt, -2},
        {"wrong start, infinite primary duration: raw", 102.0, {{"c", 130.0}}, inf, -2},
        {"no screen start", std::nullopt, {}, 31.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectManifest m = withHostTimes(100.0, std::nullopt, c.screen, 60);
        if (!c.continuations.empty()) m.screenContinuations = c.continuations;
        EXPECT_EQ(ScreenLeadInRecovery::leadIn(m, c.primaryDuration), c.expected);
    }
}

TEST(TrackPlaybackClamp, FileTimeAndExhaustion) {
    using Target = TrackPlaybackClamp::Target;
    struct Case {
        const char* name;
        double source, leadIn;
        std::optional<double> duration;
        Target expected;
    };
    // File time is source plus lead-in (4 + 1.5 = 5.5). Negative results clamp to 0, and results
    // at or past a finite, non-negative duration clamp to it with exhaustion set. A missing,
    // negative or infinite duration leaves the time unclamped, and NaN in either input yields {0,
    // false}.
    const Case cases[] = {
        {"before the file starts", 3, -5, 10.0, {0, false}},
        {"inside", 4, 1.5, 10.0, {5.5, false}},
        {"past the end", 12, 0, 10.0, {10, true}},
        {"exactly at the end", 10, 0, 10.0, {10, true}},
        {"no duration", 12, 0, std::nullopt, {12, false}},
        {"negative duration", 12, 0, -1.0, {12, false}},
        {"infinite duration", 12, 0, inf, {12, false}},
        {"zero duration", 0, 0, 0.0, {0, true}},
        {"NaN source", nan, 0, 10.0, {0, false}},
        {"NaN lead-in", 3, nan, std::nullopt, {0, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TrackPlaybackClamp::target(c.source, c.leadIn, c.duration), c.expected);
    }
}

TEST(AnchorCorrection, CorrectedAnchorAndDelta) {
    using Result = AnchorCorrection::Result;
    // A positive last argument is added to the first (1000 + 5 = 1005, delta 5). Zero, negative or
    // NaN falls back to 1070 - 60 = 1010, and the delta is the corrected value minus the first
    // argument (1010 - 1012 = -2).
    EXPECT_EQ(AnchorCorrection::correct(1000, 1070, 60, 5), (Result{1005, 5}));
    EXPECT_EQ(AnchorCorrection::correct(1000, 1070, 60, -3), (Result{1010, 10}));
    EXPECT_EQ(AnchorCorrection::correct(1000, 1070, 60, nan), (Result{1010, 10}));
    EXPECT_EQ(AnchorCorrection::correct(1012, 1070, 60, 0), (Result{1010, -2}));
}

}  // namespace
}  // namespace brivel
