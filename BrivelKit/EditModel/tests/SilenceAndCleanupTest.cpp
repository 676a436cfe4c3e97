/*
 * Checks three planners that work from time ranges. SilenceDetector finds padded silences either
 * from raw samples or as gaps between speech ranges. CleanupPlanner measures which parts of
 * proposed cuts still play in a segment list, and CutMarkerPlan places edited-time markers for
 * removed source material and formats their labels. The signal helper builds sample buffers with
 * known quiet stretches, and expectRangesNear compares range lists within a tolerance so that
 * padding arithmetic in floating point does not break exact comparisons.
 */
#include "EditModel/CleanupPlanner.h"
#include "EditModel/CutMarkerPlan.h"
#include "EditModel/SilenceDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace brivel {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
using Ranges = std::vector<TimeRange>;

// What the cuts inspector passes.
const SilenceDetector::Settings inspector{0.06f, 0.8, 0.12};

void expectRangesNear(const Ranges& actual, const Ranges& expected, double tolerance = 1e-9) {
    // A fatal assertion here returns only from this helper, so after a size mismatch the calling
    // test goes on to its next case.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(actual[i].start, expected[i].start, tolerance);
        EXPECT_NEAR(actual[i].end, expected[i].end, tolerance);
    }
}

// A loud signal at `rate` with silent stretches [from, to) in seconds of the file. With a
// tone, the loud parts are a sine that crosses zero like a voice, which leaves many
// short quiet runs inside them.
std::vector<float> signal(double seconds, double rate, const Ranges& quiet, double toneHz = 0) {
    // The sample count is seconds × rate rounded, so 10 s at 10 per second gives 100 samples.
    std::vector<float> samples(static_cast<std::size_t>(std::lround(seconds * rate)));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = toneHz > 0 ? static_cast<float>(0.4 * std::sin(2 * std::numbers::pi * toneHz * static_cast<double>(i) / rate))
                                : (i % 2 ? 0.4f : -0.3f);
    }
    for (const TimeRange& q : quiet) {
        for (auto i = std::lround(q.start * rate); i < std::lround(q.end * rate); ++i) {
            // Quiet samples alternate between 0.01 and −0.05, both under 0.06 in magnitude.
            samples[static_cast<std::size_t>(i)] = (i % 3 ? 0.01f : -0.05f);
        }
    }
    return samples;
}

TEST(SilenceDetector, FromSamples) {
    struct Case {
        const char* name;
        std::vector<float> samples;
        double rate;
        double leadIn;
        double duration;
        Ranges expected;
        double tolerance = 1e-9;
    };
    // In the first case the file is quiet for 0..10 s; removing the 0.5 s lead-in gives −0.5..9.5,
    // padding gives −0.38..9.38, and clamping at 0 gives 0..9.38. The fourth case pads 6..10 to
    // 6.12..9.88 and then cuts it at the 8 s duration. In the tone case the 0.4 s stretch at 2.5
    // is too short to count.
    const Case cases[] = {
        {"all quiet, lead-in, clamped at 0", std::vector<float>(100, 0.01f), 10, 0.5, 20, {{0, 9.38}}},
        {"0.7 s is too short", signal(10, 10, {{4, 4.7}}), 10, 0, 10, {}},
        {"1.0 s from 4 to 5 is padded", signal(10, 10, {{4, 5}}), 10, 0, 10, {{4.12, 4.88}}},
        {"a silence past the recording's end is cut at the duration", signal(10, 10, {{6, 10}}), 10, 0, 8, {{6.12, 8}}},
        {"several, in a 48 kHz voice-like tone", signal(6, 48000, {{1, 2}, {2.5, 2.9}, {4, 6}}, 180), 48000, 0, 6,
         // The tone's own near-zero samples at the edges widen a silence by a fraction of a period.
         {{1.12, 1.88}, {4.12, 5.88}}, 0.5 / 180},
        {"threshold is exclusive", std::vector<float>(30, 0.06f), 10, 0, 10, {}},
        {"no samples", {}, 10, 0, 10, {}},
        {"zero rate", std::vector<float>(30, 0), 0, 0, 10, {}},
        {"NaN duration", std::vector<float>(30, 0), 10, 0, nan, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRangesNear(SilenceDetector::ranges(c.samples, c.rate, c.leadIn, c.duration, inspector), c.expected,
                         c.tolerance);
    }
}

TEST(SilenceDetector, NaNSamplesAreLoud) {
    std::vector<float> samples(40, 0.0f);  // 4 s quiet at 10 per second
    samples[20] = std::numeric_limits<float>::quiet_NaN();
    // Sample 20 sits at 2.0 s, so the NaN splits the quiet run into 0..2 and 2.1..4, which pad to
    // 0.12..1.88 and 2.22..3.88.
    expectRangesNear(SilenceDetector::ranges(samples, 10, 0, 10, inspector), {{0.12, 1.88}, {2.22, 3.88}});
}

TEST(SilenceDetector, FromSpeech) {
    struct Case { const char* name; Ranges speech; double duration; Ranges expected; };
    // Silences are the gaps around merged speech, including before the first range and after the
    // last, padded by 0.12 s and kept only from 0.8 s up. In the first case speech merges to 1..3,
    // leaving gaps 0..1 and 3..10. In the clamped case speech becomes 0..4 and 9..10, leaving
    // 4..9.
    const Case cases[] = {
        {"touching speech merges", {{2, 3}, {1, 2}}, 10, {{0.12, 0.88}, {3.12, 9.88}}},
        {"short gaps are not silence", {{0.5, 3}, {3.7, 9.5}}, 10, {}},
        {"overlapping and out-of-range speech is clamped", {{-5, 2}, {1.5, 4}, {9, 30}}, 10, {{4.12, 8.88}}},
        {"all non-finite", {{nan, 2}, {1, inf}}, 10, {}},
        {"all outside the recording", {{11, 12}, {-3, -1}}, 10, {}},
        {"no speech at all", {}, 10, {}},
        {"infinite duration", {{1, 2}}, inf, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRangesNear(SilenceDetector::ranges(c.speech, c.duration, inspector), c.expected);
    }
}

TEST(CleanupPlanner, RemainingAndSurvivingCount) {
    const std::vector<EditSegment> segments = {EditSegment("a", 0, 5, 1, false), EditSegment("b", 7, 10, 1, false)};
    // Only the parts of a cut range that overlap a segment remain: 4..8 against a 0..5 and b 7..10
    // leaves 4..5 and 7..8.
    EXPECT_EQ(CleanupPlanner::remaining({{4, 8}}, segments), (Ranges{{4, 5}, {7, 8}}));
    // 5..7 lies wholly in the gap, and the empty 3..3 and the NaN range give nothing; what is left
    // comes back sorted by start.
    EXPECT_EQ(CleanupPlanner::remaining({{8, 9}, {5, 7}, {1, 2}, {3, 3}, {nan, 4}}, segments), (Ranges{{1, 2}, {8, 9}}));
    // Counts the input ranges that still overlap a segment: 4..8 does and 5..7 does not.
    EXPECT_EQ(CleanupPlanner::survivingCount({{4, 8}, {5, 7}}, segments), 1);
    EXPECT_EQ(CleanupPlanner::survivingCount({}, segments), 0);
    EXPECT_EQ(CleanupPlanner::survivingCount({{1, 2}, {7.5, 20}, {6, 6.5}}, segments), 2);
}

TEST(CutMarkerPlan, Markers) {
    struct Case { const char* name; std::vector<EditSegment> segments; double duration; std::vector<CutMarker> expected; };
    // In the first case the 0.5 s head is marked at edited 0, and the 3..5 gap at edited 2.5,
    // which is a's played length. The 8..10 tail is marked at 2.5 + 3 = 5.5. At speed 2, a plays
    // for 2 s, so its gap is marked at 2. In the last case the removed source 50..61.4 becomes an
    // 11.4 s marker at edited 50.
    const Case cases[] = {
        {"head, gap and tail", {EditSegment("a", 0.5, 3, 1, false), EditSegment("b", 5, 8, 1, false)}, 10,
         {{0, 0.5}, {2.5, 2}, {5.5, 2}}},
        {"speed moves the marker", {EditSegment("a", 0, 4, 2, false), EditSegment("b", 6, 8, 1, false)}, 8, {{2, 2}}},
        {"a millisecond or less is no cut", {EditSegment("a", 0.001, 3, 1, false), EditSegment("b", 3.0005, 5, 1, false)},
         5.0005, {}},
        {"overlap gives no marker", {EditSegment("a", 0, 4, 1, false), EditSegment("b", 3, 5, 1, false)}, 5, {}},
        {"no segments", {}, 10, {}},
        // Part 20..30 re-recorded: the take (appended at 61.4) plays between head and tail.
        {"a re-recorded part is no cut",
         {EditSegment("head", 0, 20, 1, false), EditSegment("take", 61.4, 71.4, 1, false),
          EditSegment("tail", 30, 50, 1, false), EditSegment("end", 55, 60, 1, false)},
         71.4, {{50, 5}}},
        {"an appended clip after a trimmed end", {EditSegment("a", 0, 50, 1, false), EditSegment("clip", 61.4, 70, 1, false)},
         70, {{50, 11.4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CutMarker> markers = CutMarkerPlan::markers(c.segments, c.duration);
        ASSERT_EQ(markers.size(), c.expected.size());
        for (std::size_t i = 0; i < markers.size(); ++i) {
            EXPECT_DOUBLE_EQ(markers[i].editedTime, c.expected[i].editedTime);
            EXPECT_DOUBLE_EQ(markers[i].removedSeconds, c.expected[i].removedSeconds);
        }
    }
}

TEST(CutMarkerPlan, LabelsInRussianAndEnglish) {
    using Language = CutMarkerPlan::Language;
    struct Case { double seconds; const char* russian; const char* english; };
    // Labels have a leading minus sign and one rounded decimal place (0.04 gives 0.0, 1234.56
    // gives 1234.6), with a comma in Russian and a point in English.
    const Case cases[] = {
        {2.5, "\u22122,5\u0441", "\u22122.5s"},
        {12, "\u221212,0\u0441", "\u221212.0s"},
        {0.04, "\u22120,0\u0441", "\u22120.0s"},
        {1234.56, "\u22121234,6\u0441", "\u22121234.6s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // With no language given, the label is the Russian one.
        EXPECT_EQ(CutMarkerPlan::label(c.seconds), c.russian);
        EXPECT_EQ(CutMarkerPlan::label(c.seconds, Language::russian), c.russian);
        EXPECT_EQ(CutMarkerPlan::label(c.seconds, Language::english), c.english);
    }
}

}  // namespace
}  // namespace brivel
