/*
 * Checks two layout planners. WaveformPlan reduces audio samples to peak buckets scaled so the
 * loudest is 1, and turns a time span into a sample index range clamped to the file. WordTokenPlan
 * splits transcript segments into words and places them as chips along the edited timeline. Edit
 * segments and a time-to-x function decide each chip's place.
 */
#include "EditModel/WaveformPlan.h"
#include "EditModel/WordTokenPlan.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace brivel {
namespace {

using Floats = std::vector<float>;
constexpr float fnan = std::numeric_limits<float>::quiet_NaN();
constexpr float finf = std::numeric_limits<float>::infinity();

TEST(WaveformPlan, Buckets) {
    struct Case { const char* name; Floats samples; int count; Floats expected; };
    // Each bucket takes its peak absolute value, and the loudest becomes 1. For example [0.1,
    // -0.5] gives 0.5 and [0.25, 0.2] gives 0.25, which become 1 and 0.5. Eight buckets over four
    // samples leave every other bucket 0. Silence stays 0. Non-finite samples are skipped, so NaN
    // and infinity do not become the peak. Five samples split 2 then 3, giving peaks 0.2 and 0.8,
    // which become 0.25 and 1.
    const Case cases[] = {
        {"two buckets", {0.1f, -0.5f, 0.25f, 0.2f}, 2, {1.0f, 0.5f}},
        {"more buckets than samples", {0.1f, -0.5f, 0.25f, 0.2f}, 8, {0, 0.2f, 0, 1.0f, 0, 0.5f, 0, 0.4f}},
        {"silence", {0, 0, 0, 0}, 3, {0, 0, 0}},
        {"no samples", {}, 3, {0, 0, 0}},
        {"zero buckets", {0.3f}, 0, {}},
        {"negative buckets", {0.3f}, -2, {}},
        {"non-finite samples never win", {fnan, 0.2f, finf, 0.4f}, 2, {0.5f, 1.0f}},
        {"odd split", {0.1f, 0.2f, 0.3f, 0.4f, 0.8f}, 2, {0.25f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Floats actual = WaveformPlan::buckets(c.samples, c.count);
        ASSERT_EQ(actual.size(), c.expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_FLOAT_EQ(actual[i], c.expected[i]) << i;
    }
}

TEST(WaveformPlan, SampleRange) {
    using Range = WaveformPlan::SampleRange;
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { const char* name; double start; double end; double leadIn; double rate; std::int64_t total; Range expected; };
    // The range runs from the floor to the ceiling of (time + leadIn) × rate, clamped to 0 through
    // total. For example (1 + 0.5) × 10 = 15 to 25, and -0.5 × 10 clamps to 0 while 0.75 × 10
    // rounds up to 8. Past the end, the range collapses to total, but an empty span, a zero rate,
    // or a NaN lead-in gives 0 to 0. A huge end still clamps to total.
    const Case cases[] = {
        {"inside the file", 1, 2, 0.5, 10, 100, {15, 25}},
        {"cut at the file's end", 1, 2, 0.5, 10, 20, {15, 20}},
        {"past the end is empty", 9, 10, 0, 10, 50, {50, 50}},
        {"before the microphone file starts at 0", -1, 0.25, 0.5, 10, 100, {0, 8}},
        {"floor and ceiling", 0.01, 0.02, 0, 100 / 3.0, 100, {0, 1}},
        {"no samples", 1, 2, 0, 10, 0, {0, 0}},
        {"zero rate", 1, 2, 0, 0, 100, {0, 0}},
        {"empty span", 2, 2, 0, 10, 100, {0, 0}},
        {"NaN lead-in stays inside the file", 1, 2, nan, 10, 100, {0, 0}},
        {"huge end stays inside the file", 1, 1e300, 0, 48000, 100, {100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WaveformPlan::sampleRange(c.start, c.end, c.leadIn, c.rate, c.total), c.expected);
    }
}

TEST(WordTokenPlan, Chips) {
    using Chip = WordTokenPlan::Chip;
    // Maps an edited time to x at ten units per second.
    const auto tenPerSecond = [](double edited) { return edited * 10; };
    const std::vector<EditSegment> whole = {EditSegment("a", 0, 10, 1, false)};
    // The cut version drops source 3 to 4, so source 4 to 10 follows straight after edited 3.
    const std::vector<EditSegment> cut = {EditSegment("a", 0, 3, 1, false), EditSegment("b", 4, 10, 1, false)};

    // Three words share the segment's three seconds equally: width 10 each, x at 20, 30, and 40,
    // and a seek time at each word's middle. The double space yields no empty word.
    EXPECT_EQ(WordTokenPlan::chips({{2, 5, "one  two three"}}, whole, tenPerSecond),
              (std::vector<Chip>{{"one", 20, 10, 2.5}, {"two", 30, 10, 3.5}, {"three", 40, 10, 4.5}}));

    // Edited 2 to 4: the cut second is gone, the three words share two seconds.
    const std::vector<Chip> shared = WordTokenPlan::chips({{2, 5, "one  two three"}}, cut, tenPerSecond);
    ASSERT_EQ(shared.size(), 3u);
    // Each word gets 2/3 of an edited second, 20/3 units wide. The third word's middle lies 2.5
    // thirds of two seconds past edited 2.
    const double third = 20.0 / 3;
    EXPECT_EQ(shared[0].text, "one");
    EXPECT_DOUBLE_EQ(shared[0].x, 20);
    EXPECT_DOUBLE_EQ(shared[1].x, 20 + third);
    EXPECT_DOUBLE_EQ(shared[2].width, third);
    EXPECT_DOUBLE_EQ(shared[2].seekEditedTime, 2 + 2.0 / 3 * 2.5);

    // Unicode whitespace (no-break space, ideographic space, line break) splits; other text does not.
    const std::vector<Chip> unicode =
        WordTokenPlan::chips({{0, 4, "\u00A0привет\u3000мир\nи\u2009всё "}}, whole, tenPerSecond);
    ASSERT_EQ(unicode.size(), 4u);
    EXPECT_EQ(unicode[0].text, "привет");
    EXPECT_EQ(unicode[1].text, "мир");
    EXPECT_EQ(unicode[2].text, "и");
    EXPECT_EQ(unicode[3].text, "всё");

    // No chips come back for whitespace only, for a segment wholly in the cut, for no edit
    // segments, or for a constant x function that gives every chip zero width.
    EXPECT_TRUE(WordTokenPlan::chips({{2, 5, "   "}}, whole, tenPerSecond).empty());
    EXPECT_TRUE(WordTokenPlan::chips({{3.2, 3.8, "gone"}}, cut, tenPerSecond).empty());  // wholly in the cut
    EXPECT_TRUE(WordTokenPlan::chips({{2, 5, "words"}}, {}, tenPerSecond).empty());
    EXPECT_TRUE(WordTokenPlan::chips({{2, 5, "words"}}, whole, [](double) { return 7.0; }).empty());  // no width
    // Segment order, then word order; a segment in between that disappears leaves no trace.
    const std::vector<Chip> ordered =
        WordTokenPlan::chips({{0, 1, "a"}, {3.1, 3.9, "x"}, {5, 6, "b c"}}, cut, tenPerSecond);
    ASSERT_EQ(ordered.size(), 3u);
    EXPECT_EQ(ordered[0].text, "a");
    // Source 5 to 6 maps to edited 4 to 5, so b and c get half a second each: x 40 and 45, width
    // 5, seek 4.25 and 4.75.
    EXPECT_EQ(ordered[1], (Chip{"b", 40, 5, 4.25}));
    EXPECT_EQ(ordered[2], (Chip{"c", 45, 5, 4.75}));
}

}  // namespace
}  // namespace brivel
