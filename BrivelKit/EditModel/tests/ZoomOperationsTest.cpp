/*
 * Table-driven GoogleTest cases pin down the zoom-region rules. ZoomOperations adds, updates and
 * removes regions, keeping the list sorted, non-overlapping and at least 0.5 s per region.
 * ZoomInterpolation turns a time and that list into a scale and a focus, eased with smoothstep.
 * ZoomDragMath maps drags on the edited timeline, which skips cuts and plays segments at their
 * speed, back to source times. The region() helper defaults to zoom 2, focus 50/50 and 0.5 s
 * eases, so each case states only what differs.
 */
#include "EditModel/ZoomDragMath.h"
#include "EditModel/ZoomInterpolation.h"
#include "EditModel/ZoomOperations.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

namespace brivel {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

using Regions = std::vector<ZoomRegion>;

ZoomRegion region(const char* id, double start, double end, double zoom = 2, double x = 50, double y = 50,
                  double easeIn = 0.5, double easeOut = 0.5) {
    // Aggregate initialisation, so the values must follow ZoomRegion's field order: id, start,
    // end, zoom, focus x, focus y, ease-in, ease-out.
    return {id, start, end, zoom, x, y, easeIn, easeOut};
}

TEST(ZoomOperations, Add) {
    const Regions one = {region("a", 4, 6)};
    struct Case { const char* name; Regions regions; double start; double end; std::optional<Regions> expected; };
    // Each call asks for focus 30/70 and id "n". A span of 0.4 s is refused and 0.5 s is kept.
    // Touching at 6 is not an overlap, and the result lists the regions in start order.
    const Case cases[] = {
        {"0.4 s", {}, 3, 3.4, std::nullopt},
        {"0.5 s, defaults", {}, 3, 3.5, Regions{region("n", 3, 3.5, 2, 30, 70)}},
        {"overlap", one, 5, 7, std::nullopt},
        {"touching, sorted", one, 6, 8, Regions{region("a", 4, 6), region("n", 6, 8, 2, 30, 70)}},
        {"sorted in front", one, 1, 4, Regions{region("n", 1, 4, 2, 30, 70), region("a", 4, 6)}},
        {"ends before it starts", {}, 5, 3, std::nullopt},
        {"NaN start", one, nan, 9, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZoomOperations::add(c.regions, c.start, c.end, 30, 70, "n"), c.expected);
    }
    // The focus is clamped, the span is not.
    EXPECT_EQ(ZoomOperations::add({}, 0, 1, 150, -10, "n"), (Regions{region("n", 0, 1, 2, 100, 0)}));
    // NaN focus x falls to the low bound 0 and infinite y to the high bound 100, while the 1 s
    // span is stored as given.
    EXPECT_EQ(ZoomOperations::add({}, 0, 1, nan, inf, "n"), (Regions{region("n", 0, 1, 2, 0, 100)}));
}

TEST(ZoomOperations, UpdateClampsAndKeepsTheListValid) {
    const Regions two = {region("a", 0, 2), region("b", 4, 6)};
    struct Case { const char* name; const char* id; std::function<void(ZoomRegion&)> mutate; std::optional<Regions> expected; };
    // Zoom is stored within 1.2..4: 10 becomes 4, and 1 or NaN become 1.2. Eases of 3 and -1
    // become 1 and 0. An unknown id or an invalid result gives nullopt, and a valid move past a
    // neighbour comes back re-sorted.
    const Case cases[] = {
        {"zoom 10 stores 4", "a", [](ZoomRegion& r) { r.zoom = 10; }, Regions{region("a", 0, 2, 4), two[1]}},
        {"zoom 1 stores 1.2", "a", [](ZoomRegion& r) { r.zoom = 1; }, Regions{region("a", 0, 2, 1.2), two[1]}},
        {"NaN zoom stores 1.2", "a", [](ZoomRegion& r) { r.zoom = nan; }, Regions{region("a", 0, 2, 1.2), two[1]}},
        {"ease of 3 s stores 1", "b", [](ZoomRegion& r) { r.easeIn = 3; r.easeOut = -1; },
         Regions{two[0], region("b", 4, 6, 2, 50, 50, 1, 0)}},
        {"unknown id", "zzz", [](ZoomRegion& r) { r.zoom = 3; }, std::nullopt},
        {"end before start", "b", [](ZoomRegion& r) { r.endTime = 3; }, std::nullopt},
        {"moved onto its neighbour", "b", [](ZoomRegion& r) { r.startTime = 1; r.endTime = 3; }, std::nullopt},
        {"moved past its neighbour re-sorts", "a", [](ZoomRegion& r) { r.startTime = 7; r.endTime = 9; },
         Regions{two[1], region("a", 7, 9)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZoomOperations::update(two, c.id, c.mutate), c.expected);
    }
}

TEST(ZoomOperations, RemoveAndIsValid) {
    const Regions two = {region("a", 0, 2), region("b", 4, 6)};
    // An unknown id returns the list unchanged rather than nullopt.
    EXPECT_EQ(ZoomOperations::remove(two, "zzz"), two);
    EXPECT_EQ(ZoomOperations::remove(two, "a"), (Regions{region("b", 4, 6)}));
    EXPECT_TRUE(ZoomOperations::isValid({}));
    // Two 0.5 s regions touching at one instant are valid; 0.49 s, a 0.1 s overlap or a NaN start
    // are not.
    EXPECT_TRUE(ZoomOperations::isValid({region("a", 0, 0.5), region("b", 0.5, 1)}));
    EXPECT_FALSE(ZoomOperations::isValid({region("a", 0, 0.49)}));
    EXPECT_FALSE(ZoomOperations::isValid({region("a", 0, 1), region("b", 0.9, 2)}));
    EXPECT_FALSE(ZoomOperations::isValid({region("a", nan, 1)}));
}

TEST(ZoomInterpolation, TransformAtAnyTime) {
    const Regions regions = {region("a", 2, 6, 3, 80, 20), region("b", 6, 8, 2, 10, 90, 0.5, 0.5)};
    struct Case { const char* name; double t; ZoomTransform expected; };
    // At 2.25 s, a's 0.5 s ease-in is half done and smoothstep(0.5) = 0.5, so scale 1 → 3 gives 2
    // and focus 50 → 80 and 50 → 20 give 65 and 35. At 6 s, a's ease-out has reached 0.
    const Case cases[] = {
        {"before", 1, ZoomTransform::identity()},
        {"at the start, eased in from nothing", 2, ZoomTransform::identity()},
        {"middle, in full", 4, {3, 80, 20}},
        {"halfway into the ease", 2.25, {1 + 2 * 0.5, 50 + 30 * 0.5, 50 - 30 * 0.5}},
        {"shared instant belongs to the first region", 6, ZoomTransform::identity()},
        {"after", 9, ZoomTransform::identity()},
        {"NaN", nan, ZoomTransform::identity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZoomTransform z = ZoomInterpolation::transform(c.t, regions);
        EXPECT_DOUBLE_EQ(z.scale, c.expected.scale);
        EXPECT_DOUBLE_EQ(z.focusX, c.expected.focusX);
        EXPECT_DOUBLE_EQ(z.focusY, c.expected.focusY);
    }
}

TEST(ZoomInterpolation, ProgressAndEases) {
    // 0.6 s with eases 0.5 + 0.5: both shrink to 0.3 s, full strength only at the midpoint.
    const ZoomRegion shortOne = region("s", 0, 0.6);
    // At 0.15 s the shortened 0.3 s ease-in is half done, and smoothstep(0.5) = 0.5. The value
    // dips below 1 on either side of 0.3 s, so full strength lasts one instant.
    EXPECT_DOUBLE_EQ(ZoomInterpolation::progress(0.3, shortOne), 1);
    EXPECT_DOUBLE_EQ(ZoomInterpolation::progress(0.15, shortOne), 0.5);
    EXPECT_LT(ZoomInterpolation::progress(0.29, shortOne), 1);
    EXPECT_LT(ZoomInterpolation::progress(0.31, shortOne), 1);
    // easeIn 0: full from the first instant; both 0: across the whole span.
    EXPECT_EQ(ZoomInterpolation::progress(0, region("i", 0, 4, 2, 50, 50, 0, 0.5)), 1);
    EXPECT_EQ(ZoomInterpolation::progress(4, region("i", 0, 4, 2, 50, 50, 0, 0.5)), 0);
    EXPECT_EQ(ZoomInterpolation::progress(0, region("o", 0, 4, 2, 50, 50, 0, 0)), 1);
    EXPECT_EQ(ZoomInterpolation::progress(4, region("o", 0, 4, 2, 50, 50, 0, 0)), 1);

    struct Case { double in; double out; };
    // Below 0 and NaN give 0; above 1 and infinity give 1. For 0.25 the curve 3x² − 2x³ gives
    // 0.1875 − 0.03125 = 0.15625.
    const Case cases[] = {{-1, 0}, {0, 0}, {0.5, 0.5}, {0.25, 0.15625}, {1, 1}, {7, 1}, {nan, 0}, {inf, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_DOUBLE_EQ(ZoomInterpolation::smoothstep(c.in), c.out);
    }
}

TEST(ZoomDragMath, DragsAlongTheEditedTimeline) {
    // Source 0..10, a cut 10..20, then 20..30 at speed 2.
    const std::vector<EditSegment> segments = {EditSegment("a", 0, 10, 1, false), EditSegment("b", 20, 30, 2, false)};
    // Segment b fills edited 10..15. Source 9 plus 1 is edited 10, which is b's start, source 20.
    // Source 15 lies in the cut and counts as edited 10, so plus 1 is edited 11, which is source
    // 22.
    EXPECT_EQ(ZoomDragMath::sourceTime(1, 9, segments), 20);   // across the cut
    EXPECT_EQ(ZoomDragMath::sourceTime(1, 15, segments), 22);  // from inside the cut
    EXPECT_EQ(ZoomDragMath::sourceTime(99, 5, segments), 30);  // past the end

    using Span = ZoomDragMath::Span;
    // The span keeps its source length: start 8 + 2 is edited 10, which is source 20, and the end
    // follows 1 s later at 21.
    EXPECT_EQ(ZoomDragMath::move(8, 9, 2, segments), (Span{20, 21}));
    EXPECT_EQ(ZoomDragMath::move(2, 4, -5, segments), (Span{0, 2}));  // never a negative start
    // Resizing stops at the minimum length given last: the start stops at 4 − 0.5 = 3.5, and the
    // end at 2 + 0.5 = 2.5.
    EXPECT_EQ(ZoomDragMath::resizeStart(2, 4, 5, segments, 0.5), (Span{3.5, 4}));
    EXPECT_EQ(ZoomDragMath::resizeStart(2, 4, -5, segments, 0.5), (Span{0, 4}));
    EXPECT_EQ(ZoomDragMath::resizeEnd(2, 4, -5, segments, 0.5), (Span{2, 2.5}));
    // End 4 plus 7 is edited 11, which b's speed of 2 maps to source 22.
    EXPECT_EQ(ZoomDragMath::resizeEnd(2, 4, 7, segments, 0.5), (Span{2, 22}));
}

}  // namespace
}  // namespace brivel
