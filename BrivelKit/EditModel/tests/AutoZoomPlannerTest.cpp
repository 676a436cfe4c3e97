/*
 * Checks AutoZoomPlanner::plan, which adds regions for cursor clicks beside the regions already
 * present, and its recognition of generated ids. The cases cover grouping of nearby clicks and
 * placement around existing regions and range edges. They also cover a rerun on the planner's own
 * output, input it refuses to work with, and settings that fall back to usable values.
 */
#include "EditModel/AutoZoomPlanner.h"

#include <gtest/gtest.h>

#include <limits>

namespace brivel {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
using Regions = std::vector<ZoomRegion>;

// The editor's settings.
const AutoZoomPlanner::Settings editor{2.0, 0.25, 0.6, std::string(AutoZoomPlanner::defaultIDPrefix)};

// Clicks at the given times, at (0.25, 0.75), with moves and releases around them.
CursorTimeline clicksAt(std::initializer_list<double> times) {
    std::vector<CursorEvent> events;
    for (double t : times) {
        // The move sits at another position. The expected focus of 25, 75 matches the press at
        // 0.25, 0.75.
        events.push_back({t - 0.05, 0.2, 0.7, CursorEventType::move});
        events.push_back({t, 0.25, 0.75, CursorEventType::down});
        events.push_back({t + 0.05, 0.25, 0.75, CursorEventType::up});
    }
    return CursorTimeline(events);
}

// The expected region k: default prefix, a hyphen and k, zoom 2, eases 0.5, and focus given in
// percent.
ZoomRegion automatic(int k, double start, double end, double x = 25, double y = 75) {
    return {"auto-zoom-" + std::to_string(k), start, end, 2, x, y, 0.5, 0.5};
}

void expectRegions(const Regions& actual, const Regions& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(actual[i].id, expected[i].id);
        // Times come from sums such as 10 - 0.25, so they are compared within 1e-9. Zoom and eases
        // are compared exactly.
        EXPECT_NEAR(actual[i].startTime, expected[i].startTime, 1e-9);
        EXPECT_NEAR(actual[i].endTime, expected[i].endTime, 1e-9);
        EXPECT_EQ(actual[i].zoom, expected[i].zoom);
        EXPECT_DOUBLE_EQ(actual[i].x, expected[i].x);
        EXPECT_DOUBLE_EQ(actual[i].y, expected[i].y);
        EXPECT_EQ(actual[i].easeIn, expected[i].easeIn);
        EXPECT_EQ(actual[i].easeOut, expected[i].easeOut);
    }
}

TEST(AutoZoomPlanner, PlacesGroupedClicksWithoutOverlaps) {
    const ZoomRegion manual{"manual", 12, 13, 3, 10, 10, 0, 0};
    struct Case { const char* name; CursorTimeline clicks; Regions existing; Regions expected; };
    // The editor's settings give regions 2 s long, starting 0.25 s before a group's first click;
    // clicks 0.5 s apart group, 0.7 s apart do not. A click at 11.9 would start at 11.65 and
    // overlap 9.75 to 11.75, so it moves to 11.75. A click at 10.7 moved to 11.75 would no longer
    // cover its click and is dropped. A click at 11 meets the manual region at 12 and shifts back
    // to 10 to 12. A click at 12.5 could only start after 13 and is dropped.
    const Case cases[] = {
        {"one click", clicksAt({10}), {}, {automatic(0, 9.75, 11.75)}},
        {"three nearby clicks form one group", clicksAt({10, 10.5, 11}), {}, {automatic(0, 9.75, 11.75)}},
        {"two groups far apart", clicksAt({10, 14}), {}, {automatic(0, 9.75, 11.75), automatic(1, 13.75, 15.75)}},
        {"second region pushed 0.1 s later", clicksAt({10, 11.9}), {},
         {automatic(0, 9.75, 11.75), automatic(1, 11.75, 13.75)}},
        {"no room for the second group", clicksAt({10, 10.7}), {}, {automatic(0, 9.75, 11.75)}},
        {"a chain of clicks grows the region", clicksAt({10, 10.5, 11, 11.5, 12, 12.5, 13}), {},
         {automatic(0, 9.75, 13.25)}},
        {"near the start of the range", clicksAt({0.1}), {}, {automatic(0, 0, 2)}},
        {"near the end of the range", clicksAt({59.9}), {}, {automatic(0, 58, 60)}},
        {"an existing region pushes the new one", clicksAt({11}), {manual}, {automatic(0, 10, 12), manual}},
        {"no start covers the click", clicksAt({12.5}), {manual}, {manual}},
        {"clicks outside the range are ignored", clicksAt({70}), {manual}, {manual}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Near the range edges the region is kept inside 0 to 60: a click at 0.1 gives 0 to 2, and
        // 59.9 gives 58 to 60.
        expectRegions(AutoZoomPlanner::plan(c.clicks, {0, 60}, 60, c.existing, editor), c.expected);
    }
}

TEST(AutoZoomPlanner, SecondRunChangesNothing) {
    const CursorTimeline clicks = clicksAt({3, 10, 10.4, 30});
    const Regions first = AutoZoomPlanner::plan(clicks, {0, 60}, 60, {}, editor);
    // Clicks at 10 and 10.4 share a group, so four clicks make three regions.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(AutoZoomPlanner::plan(clicks, {0, 60}, 60, first, editor), first);
    // A removed automatic region comes back under its own id only.
    const Regions missingMiddle = {first[0], first[2]};
    // The result equals the first run, so the rebuilt region also returns to its place between the
    // other two.
    EXPECT_EQ(AutoZoomPlanner::plan(clicks, {0, 60}, 60, missingMiddle, editor), first);
}

TEST(AutoZoomPlanner, LeavesTheListAloneWhenItCannotWork) {
    const CursorTimeline clicks = clicksAt({10});
    const ZoomRegion a{"a", 1, 3, 2, 50, 50, 0.5, 0.5};
    struct Case { const char* name; Regions existing; TimeRange range; double duration; };
    const Case cases[] = {
        {"overlapping regions", {a, {"b", 2, 4, 2, 50, 50, 0.5, 0.5}}, {0, 60}, 60},
        {"a shared id", {a, {"a", 5, 7, 2, 50, 50, 0.5, 0.5}}, {0, 60}, 60},
        {"a region shorter than 0.5 s", {{"s", 5, 5.4, 2, 50, 50, 0.5, 0.5}}, {0, 60}, 60},
        {"a range shorter than 0.5 s", {a}, {10, 10.4}, 60},
        {"a range beyond the recording", {a}, {70, 80}, 60},
        {"a non-finite duration", {a}, {0, 60}, inf},
        {"a NaN range", {a}, {nan, 60}, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The refusals include faults in the existing list, such as an overlap, a shared id or a
        // short region. plan therefore judges the regions it is given, not only the ones it adds.
        EXPECT_EQ(AutoZoomPlanner::plan(clicks, c.range, c.duration, c.existing, editor), c.existing);
    }
    EXPECT_EQ(AutoZoomPlanner::plan(CursorTimeline(), {0, 60}, 60, {a}, editor), (Regions{a}));
}

TEST(AutoZoomPlanner, UnsafeSettingsAndOddClicks) {
    // Clicks outside the frame are clamped to it; NaN settings fall back to safe values;
    // an empty prefix uses the default one.
    const CursorTimeline clicks({{10, 1.5, -0.2, CursorEventType::down}, {10.3, 0.5, 0.5, CursorEventType::down}});
    const AutoZoomPlanner::Settings odd{nan, -1, nan, ""};
    // Threshold 0: two groups; lead-in 0; duration 2. The second cannot avoid the first.
    expectRegions(AutoZoomPlanner::plan(clicks, {0, 60}, 60, {}, odd), {automatic(0, 10, 12, 100, 0)});
    const AutoZoomPlanner::Settings tiny{0.1, 0, 5, "z"};  // duration raised to 0.5, one group
    // With lead-in 0 the region starts at the first press, 10. The id takes the given prefix and
    // number 0.
    expectRegions(AutoZoomPlanner::plan(clicks, {0, 60}, 60, {}, tiny), {{"z-0", 10, 10.5, 2, 50, 50, 0.5, 0.5}});
}

TEST(AutoZoomPlanner, RecognisesItsOwnRegions) {
    const auto withId = [](const char* id) { return ZoomRegion{id, 0, 1, 2, 50, 50, 0.5, 0.5}; };
    EXPECT_TRUE(AutoZoomPlanner::isAutomaticallyGenerated(withId("auto-zoom-3"), "auto-zoom"));
    // A hyphen must follow the prefix.
    EXPECT_FALSE(AutoZoomPlanner::isAutomaticallyGenerated(withId("auto-zoomx3"), "auto-zoom"));
    EXPECT_FALSE(AutoZoomPlanner::isAutomaticallyGenerated(withId("auto-zoom"), "auto-zoom"));
    // The prefix must start the id.
    EXPECT_FALSE(AutoZoomPlanner::isAutomaticallyGenerated(withId("my-auto-zoom-3"), "auto-zoom"));
    EXPECT_TRUE(AutoZoomPlanner::isAutomaticallyGenerated(withId("z-0"), "z"));
}

}  // namespace
}  // namespace brivel
