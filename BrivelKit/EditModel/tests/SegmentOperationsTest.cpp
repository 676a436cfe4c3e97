/*
 * Table-driven checks for the segment-list edits in SegmentOperations and for how
 * ReplaceTakeSelectionResolver maps an edited range onto one segment's source range. The edits
 * covered are splitting at an edited-time playhead, removing by id, trimming a segment's source
 * bounds and cutting out source ranges. Each case names itself through SCOPED_TRACE and compares
 * the whole returned list or selection, with std::nullopt meaning the edit was refused. The Ids
 * helper counts how many fresh ids an edit asked for, so a case also pins down whether pieces kept
 * the old id or got new ones.
 */
#include "EditModel/ReplaceTakeSelectionResolver.h"
#include "EditModel/SegmentOperations.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace brivel {
namespace {

// NaN and infinity feed the cases that check non-finite inputs are refused or fall back to a fixed
// answer.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

using Segments = std::vector<EditSegment>;

// Speed defaults to 1 and muted to false, so cases spell these out only where a segment must carry
// them through an edit.
EditSegment seg(const char* id, double start, double end, double speed = 1, bool muted = false) {
    return EditSegment(id, start, end, speed, muted);
}

// Hands out "n1", "n2", ... and counts the calls.
struct Ids {
    // Read after the edit to check how many new ids it minted; a fresh Ids per case keeps the
    // count from carrying over between cases.
    int calls = 0;
    SegmentOperations::NewId generator() {
        // The lambda captures this, so the Ids object must outlive the edit that calls it; the
        // pre-increment makes the first id "n1".
        return [this] { return std::string("n").append(std::to_string(++calls)); };
    }
};

TEST(SegmentOperations, SplitAtThePlayhead) {
    const Segments one = {seg("a", 0, 10, 1, true)};
    struct Case { const char* name; Segments segments; double at; std::optional<Segments> expected; };
    // Each half must be at least 0.5 s of edited time (0.4 is refused, 0.5 accepted), and the new
    // second half gets a minted id and keeps the muted flag. With speed 2, edited 3 lands on
    // source 4 + 3 × 2 = 10; in the neighbour case b starts at edited 5, so edited 7 is source 8 +
    // 2 = 10.
    const Case cases[] = {
        {"first half too short", one, 0.4, std::nullopt},
        {"first half exactly the minimum", one, 0.5, Segments{seg("a", 0, 0.5, 1, true), seg("n1", 0.5, 10, 1, true)}},
        {"second half too short", one, 9.6, std::nullopt},
        {"at edited 0", one, 0, std::nullopt},
        {"at the edited end", one, 10, std::nullopt},
        {"past the end", one, 50, std::nullopt},
        {"on the boundary of two segments", {seg("a", 0, 5), seg("b", 8, 12)}, 5, std::nullopt},
        {"speed 2 splits at start + 2x", {seg("f", 4, 20, 2)}, 3, Segments{seg("f", 4, 10, 2), seg("n1", 10, 20, 2)}},
        {"second segment, neighbours kept",
         {seg("a", 0, 5), seg("b", 8, 12), seg("c", 20, 21)},
         7,
         Segments{seg("a", 0, 5), seg("b", 8, 10), seg("n1", 10, 12), seg("c", 20, 21)}},
        {"NaN playhead maps to the start", one, nan, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ids ids;
        const auto result = SegmentOperations::split(c.segments, c.at, ids.generator());
        EXPECT_EQ(result, c.expected);
        // A successful split mints exactly one id and a refused one mints none.
        EXPECT_EQ(ids.calls, c.expected ? 1 : 0);
    }
}

TEST(SegmentOperations, SplitClampsAStraySpeedInBothHalves) {
    Segments odd = {seg("a", 0, 10)};
    odd[0].speed = nan;  // assigned past the constructor
    const auto result = SegmentOperations::split(odd, 4, [] { return std::string("b"); });
    ASSERT_TRUE(result);
    // Both halves compare equal to speed-1 segments split at source 4, so the NaN speed is played
    // as 1 and carried into neither half.
    EXPECT_EQ(*result, (Segments{seg("a", 0, 4), seg("b", 4, 10)}));
}

TEST(SegmentOperations, Delete) {
    const Segments abc = {seg("a", 0, 1), seg("b", 2, 3), seg("c", 4, 5)};
    // Removing the only segment is refused, as is an id that matches nothing.
    EXPECT_EQ(SegmentOperations::remove({seg("a", 0, 10)}, "a"), std::nullopt);
    EXPECT_EQ(SegmentOperations::remove(abc, "zzz"), std::nullopt);
    EXPECT_EQ(SegmentOperations::remove(abc, "b"), (Segments{seg("a", 0, 1), seg("c", 4, 5)}));
    // Every segment with the id goes.
    EXPECT_EQ(SegmentOperations::remove({seg("a", 0, 1), seg("x", 2, 3), seg("x", 4, 5)}, "x"), (Segments{seg("a", 0, 1)}));
}

TEST(SegmentOperations, Trim) {
    const Segments three = {seg("a", 1, 4), seg("b", 5, 8, 2, true), seg("c", 10, 12)};
    struct Case { const char* name; std::string id; double start; double end; std::optional<Segments> expected; };
    // The trimmed segment must stay at least 0.5 s long and may touch, but not cross, the previous
    // segment's end or the next one's start. The first segment cannot start below 0, the last may
    // end anywhere finite, and speed and muted are kept.
    const Case cases[] = {
        {"0.49 s long", "b", 5, 5.49, std::nullopt},
        {"exactly 0.5 s", "b", 5, 5.5, Segments{three[0], seg("b", 5, 5.5, 2, true), three[2]}},
        {"touching both neighbours", "b", 4, 10, Segments{three[0], seg("b", 4, 10, 2, true), three[2]}},
        {"start below the previous end", "b", 3.9, 7, std::nullopt},
        {"end past the next start", "b", 5, 10.1, std::nullopt},
        {"first segment below 0", "a", -0.1, 4, std::nullopt},
        {"first segment down to 0", "a", 0, 4, Segments{seg("a", 0, 4), three[1], three[2]}},
        {"last end grows without bound", "c", 10, 5000, Segments{three[0], three[1], seg("c", 10, 5000)}},
        {"infinite end", "c", 10, inf, std::nullopt},
        {"NaN start", "b", nan, 7, std::nullopt},
        {"unknown id", "zzz", 5, 7, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SegmentOperations::trim(three, c.id, c.start, c.end), c.expected);
    }
    // An empty list has nothing to trim.
    EXPECT_EQ(SegmentOperations::trim({}, "a", 0, 1), std::nullopt);
}

TEST(SegmentOperations, RemovingSourceRanges) {
    const Segments one = {seg("a", 0, 10, 1, true)};
    struct Case {
        const char* name;
        std::vector<TimeRange> ranges;
        Segments segments;
        std::optional<Segments> expected;
        // How many times the id generator must be called for this case.
        int newIds;
    };
    // Ranges are in source time and are sorted and merged first. The first surviving piece of a
    // segment keeps its id and each further piece takes a new one, while a piece under 0.5 s is
    // dropped (0..0.2 goes, so the old id moves to 3..10). A range set that changes nothing, or
    // would leave nothing, returns std::nullopt.
    const Case cases[] = {
        {"middle of one segment", {{2, 3}}, one, Segments{seg("a", 0, 2, 1, true), seg("n1", 3, 10, 1, true)}, 1},
        {"short head dropped, old id kept", {{0.2, 3}}, one, Segments{seg("a", 3, 10, 1, true)}, 0},
        {"touching ranges merge", {{1, 2}, {2, 3}}, one, Segments{seg("a", 0, 1, 1, true), seg("n1", 3, 10, 1, true)}, 1},
        {"unsorted overlapping ranges", {{6, 8}, {1, 2}, {7, 7.5}}, one,
         Segments{seg("a", 0, 1, 1, true), seg("n1", 2, 6, 1, true), seg("n2", 8, 10, 1, true)}, 2},
        {"touches only the edge", {{10, 12}}, one, std::nullopt, 0},
        {"start after end", {{5, 3}}, one, std::nullopt, 0},
        {"non-finite ends", {{nan, 3}, {2, inf}}, one, std::nullopt, 0},
        {"no ranges", {}, one, std::nullopt, 0},
        {"everything", {{-1, 20}}, {seg("a", 0, 5), seg("b", 6, 9)}, std::nullopt, 0},
        {"a range across a cut",
         {{4, 7}},
         {seg("a", 0, 5), seg("b", 6, 9, 2)},
         Segments{seg("a", 0, 4), seg("b", 7, 9, 2)},
         0},
        {"untouched segments are copied as they are",
         {{1, 2}},
         {seg("a", 0, 5), seg("b", 6, 9, 3, true)},
         Segments{seg("a", 0, 1), seg("n1", 2, 5), seg("b", 6, 9, 3, true)},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ids ids;
        EXPECT_EQ(SegmentOperations::removing(c.ranges, c.segments, ids.generator()), c.expected);
        EXPECT_EQ(ids.calls, c.newIds);
    }
}

TEST(ReplaceTakeSelectionResolver, Resolve) {
    const Segments apart = {seg("a", 0, 5), seg("b", 10, 20)};
    struct Case {
        const char* name;
        TimeRange edited;
        Segments segments;
        double minimum;
        std::optional<ReplaceTakeSelection> expected;
    };
    // In the second case b begins at edited 5, so edited 6..8 is 1..3 into b, which is source
    // 11..13. With speed 2, f begins at edited 2, so edited 2..3 is source 10..12. The minimum is
    // compared with the edited length, and a range crossing a boundary or passing the edited end
    // (15 here) is refused.
    const Case cases[] = {
        {"spans a boundary", {4, 6}, apart, 0, std::nullopt},
        {"inside the second segment", {6, 8}, apart, 0, ReplaceTakeSelection{"b", {6, 8}, {11, 13}}},
        {"the whole first segment", {0, 5}, apart, 0, ReplaceTakeSelection{"a", {0, 5}, {0, 5}}},
        {"0.3 s with minimum 0", {1, 1.3}, apart, 0, ReplaceTakeSelection{"a", {1, 1.3}, {1, 1.3}}},
        {"0.3 s with minimum 0.5", {1, 1.3}, apart, 0.5, std::nullopt},
        {"beyond the end", {14, 16}, apart, 0, std::nullopt},
        {"negative start", {-1, 2}, apart, 0, std::nullopt},
        {"infinite end", {1, inf}, apart, 0, std::nullopt},
        {"NaN minimum", {1, 2}, apart, nan, std::nullopt},
        {"no segments", {1, 2}, {}, 0, std::nullopt},
        {"speed 2 maps edited into doubled source", {2, 3}, {seg("a", 0, 2), seg("f", 10, 20, 2)}, 0,
         ReplaceTakeSelection{"f", {2, 3}, {10, 12}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReplaceTakeSelectionResolver::resolve(c.edited, c.segments, c.minimum), c.expected);
    }
}

TEST(ReplaceTakeSelectionResolver, UsesTheClampedSpeedForTheSourceRangeToo) {
    // A speed field holding 8 plays as 4: edited [1, 2] of a segment from 10 is source [14, 18],
    // inside the segment, never [18, 26] past its end.
    Segments fast = {seg("f", 10, 30)};
    fast[0].speed = 8;
    EXPECT_EQ(ReplaceTakeSelectionResolver::resolve({1, 2}, fast, 0), (ReplaceTakeSelection{"f", {1, 2}, {14, 18}}));
    // NaN plays as 1.
    fast[0].speed = nan;
    // Played as 1, edited 1..2 is 1..2 s into the segment that starts at source 10.
    EXPECT_EQ(ReplaceTakeSelectionResolver::resolve({1, 2}, fast, 0), (ReplaceTakeSelection{"f", {1, 2}, {11, 12}}));
}

}  // namespace
}  // namespace brivel
