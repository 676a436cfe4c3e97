/*
 * Exercises CursorTimeline, a time-sorted list of cursor events, along with the CursorArrow
 * outline and CursorLayerLogic. The JSON form is checked both through the document tree (fromJson,
 * toJson) and through the direct reader and writer (parse, encoded), which must accept, refuse and
 * produce exactly the same things. Construction and loading sort events stably by time and drop
 * non-finite times. Queries then interpolate the cursor position, list clicks in a closed time
 * range and compute click ripples whose radius grows and alpha fades over 0.35 s.
 */
#include "EditModel/CursorArrow.h"
#include "EditModel/CursorLayerLogic.h"
#include "EditModel/CursorTimeline.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace brivel {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
using Type = CursorEventType;

// Goes through the parsed document tree; a refused document surfaces as JsonDecodingError from
// either step.
CursorTimeline decode(const std::string& text) { return CursorTimeline::fromJson(JsonReader::parse(text)); }

// Golden bytes: keys come out in alphabetical order, and decoding the same text gives back an
// equal timeline.
TEST(CursorTimeline, GoldenFiles) {
    const char* oneEvent = R"({"events":[{"t":1.5,"type":"down","x":0.25,"y":0.75}]})";
    const CursorTimeline one({{1.5, 0.25, 0.75, Type::down}});
    EXPECT_EQ(JsonWriter::encode(one.toJson()), oneEvent);
    EXPECT_EQ(decode(oneEvent), one);
    EXPECT_EQ(JsonWriter::encode(CursorTimeline().toJson()), R"({"events":[]})");
    EXPECT_EQ(decode(R"({"events":[]})"), CursorTimeline());
}

// The reader that builds events as it reads takes and refuses what the document
// reader does, and the writer that writes event by event writes its bytes.
TEST(CursorTimeline, ReadingAndWritingWithoutTheTreeAgreeWithIt) {
    // Small limits so the last cases below can go past them: 250 events make 1,252 values, one
    // string has 257 characters, and one document nests arrays inside the root object eight levels
    // deep.
    const JsonLimits limits{6, 256, 1000};
    // A mix of documents, some of which the tree path refuses. They include reordered and extra
    // keys, a repeated key inside an event, a repeated events key, numbers too large for a double
    // or at the ends of the integer range, wrong types, an unknown type name and a truncated
    // document. The loop only asks that both paths agree.
    const char* documents[] = {
        R"({"events":[]})",
        R"({"events":[{"t":2,"type":"move","x":0.5,"y":0.5},{"t":1,"type":"down","x":-3,"y":1e300}]})",
        R"({"extra":{"deep":[[1,2],{"a":null}]},"events":[{"y":0,"x":0,"type":"key","t":0.25,"more":[{}]}],"z":1})",
        R"({"events":[{"t":1,"type":"up","x":1,"y":1,"t":3}]})",
        R"({"events":[{"t":1e400,"type":"up","x":1,"y":1}]})",
        R"({"events":[{"t":18446744073709551615,"type":"up","x":-9223372036854775808,"y":1}]})",
        R"({"events":null})",
        R"({})",
        R"([])",
        R"(3)",
        R"({"events":{}})",
        R"({"events":[3]})",
        R"({"events":[[]]})",
        R"({"events":[{"t":"1","type":"up","x":1,"y":1}]})",
        R"({"events":[{"t":1,"type":"click","x":1,"y":1}]})",
        R"({"events":[{"t":1,"type":3,"x":1,"y":1}]})",
        R"({"events":[{"t":1,"type":"up","x":[1],"y":1}]})",
        R"({"events":[{"t":null,"type":"up","x":1,"y":1}]})",
        R"({"events":[{"type":"up","x":1,"y":1}]})",
        R"({"events":[{"t":1,"type":"up","x":1,"y":1}],"events":[]})",
        R"({"events":[{"t":1,"type":"up","x":1,"y":1})",
        R"({"events":[[[[[[[]]]]]]]})",
    };
    for (const char* text : documents) {
        SCOPED_TRACE(text);
        std::optional<CursorTimeline> tree;
        // A refusal here is not a test failure; it only means the direct reader must refuse too.
        try {
            tree = CursorTimeline::fromJson(JsonReader::parse(text, limits));
        } catch (const JsonDecodingError&) {
        }
        if (tree) {
            EXPECT_EQ(CursorTimeline::parse(text, limits), *tree);
            // The event-by-event writer must produce the same bytes as encoding the tree.
            EXPECT_EQ(tree->encoded(), JsonWriter::encode(tree->toJson()));
        } else {
            EXPECT_THROW(CursorTimeline::parse(text, limits), JsonDecodingError);
        }
    }
    // Each event holds five values, its object and four members, so 250 events plus the root
    // object and the events array make 1,252.
    std::string many = R"({"events":[)";
    for (int i = 0; i < 250; ++i) many += std::string(i ? "," : "") + R"({"t":1,"type":"up","x":1,"y":1})";
    EXPECT_THROW(CursorTimeline::parse(many + "]}", limits), JsonDecodingError);  // 1,252 values
    EXPECT_THROW(CursorTimeline::parse(R"({"events":[],"n":")" + std::string(257, 'x') + "\"}", limits),
                 JsonDecodingError);
    // JSON text has no NaN, so encoding a non-finite coordinate throws.
    EXPECT_THROW(CursorTimeline({{1, nan, 0, Type::move}}).encoded(), JsonEncodingError);
}

TEST(CursorTimeline, NormalisesOnConstructionAndOnLoad) {
    const std::vector<CursorEvent> sorted = {{1, 0.1, 0.1, Type::move}, {1, 0.2, 0.2, Type::down}, {2, 5, 0, Type::up}};
    // Equal times keep their given order; x outside 0...1 is kept; non-finite times are dropped.
    const CursorTimeline built({{2, 5, 0, Type::up}, {nan, 0, 0, Type::down}, {1, 0.1, 0.1, Type::move},
                                {inf, 0, 0, Type::move}, {-inf, 0, 0, Type::key}, {1, 0.2, 0.2, Type::down}});
    // Three of the six given events have NaN or infinite times and are dropped, leaving three
    // sorted by time.
    EXPECT_EQ(built.events(), sorted);
    // JSON text cannot carry a non-finite number, but a document built in memory can.
    const Json document = {
        {"events", Json::array({Json{{"t", 2}, {"x", 5}, {"y", 0}, {"type", "up"}},
                                Json{{"t", 1}, {"x", 0.1}, {"y", 0.1}, {"type", "move"}},
                                Json{{"t", inf}, {"x", 0}, {"y", 0}, {"type", "down"}},
                                Json{{"t", nan}, {"x", 0}, {"y", 0}, {"type", "down"}},
                                Json{{"t", 1}, {"x", 0.2}, {"y", 0.2}, {"type", "down"}, {"extra", true}}})},
        {"other", 1}};
    // Loading applies the same rules as construction, and both the event's extra key and the
    // document's other key are ignored.
    const CursorTimeline loaded = CursorTimeline::fromJson(document);
    EXPECT_EQ(loaded.events(), sorted);
}

// Each document is refused as a whole. Type names are matched case-sensitively, so "Down" counts
// as unknown.
TEST(CursorTimeline, DecodingRefusals) {
    struct Case { const char* name; const char* document; };
    const Case cases[] = {
        {"unknown type", R"({"events":[{"t":1,"x":0,"y":0,"type":"click"}]})"},
        {"type in the wrong case", R"({"events":[{"t":1,"x":0,"y":0,"type":"Down"}]})"},
        {"missing events", R"({})"},
        {"null events", R"({"events":null})"},
        {"events as object", R"({"events":{}})"},
        {"event without t", R"({"events":[{"x":0,"y":0,"type":"move"}]})"},
        {"event without y", R"({"events":[{"t":1,"x":0,"type":"move"}]})"},
        {"event without type", R"({"events":[{"t":1,"x":0,"y":0}]})"},
        {"time as string", R"({"events":[{"t":"1","x":0,"y":0,"type":"move"}]})"},
        {"type as number", R"({"events":[{"t":1,"x":0,"y":0,"type":0}]})"},
        {"event as array", R"({"events":[[1,0,0,"move"]]})"},
        {"document as array", R"([])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(decode(c.document), JsonDecodingError);
    }
}

// Key events carry no position and are skipped when interpolating. At 2 the neighbours are the
// moves at 1 (0.2, 0.2) and 3 (0.6, 0.4), giving the midpoint (0.4, 0.3). At 3.5, halfway to the
// down at 4 (0.8, 0.9), the result is (0.7, 0.65). Before the first positioned event its point
// holds, and after the last one (the up at 5) its point holds.
TEST(CursorTimeline, PositionInterpolatesBetweenPositionedEvents) {
    const CursorTimeline track({{1.0, 0.2, 0.2, Type::move},
                                {2.0, 0, 0, Type::key},
                                {3.0, 0.6, 0.4, Type::move},
                                {4.0, 0.8, 0.9, Type::down},
                                {5.0, 0.1, 0.3, Type::up},
                                {6.0, 0, 0, Type::key}});
    struct Case { const char* name; double time; std::optional<Point> expected; };
    const Case cases[] = {
        {"before the first", 0, Point{0.2, 0.2}},
        {"at the first", 1, Point{0.2, 0.2}},
        {"across a key event", 2, Point{0.4, 0.3}},
        {"exactly on an event", 3, Point{0.6, 0.4}},
        {"towards a down", 3.5, Point{0.7, 0.65}},
        {"after the last positioned, past a trailing key", 7, Point{0.1, 0.3}},
        {"not a number", nan, std::nullopt},
        {"infinite", inf, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Point> p = track.position(c.time);
        ASSERT_EQ(p.has_value(), c.expected.has_value());
        if (!p) continue;
        // Interpolated values are compared with a floating-point tolerance.
        EXPECT_DOUBLE_EQ(p->x, c.expected->x);
        EXPECT_DOUBLE_EQ(p->y, c.expected->y);
    }
    EXPECT_EQ(CursorTimeline().position(1), std::nullopt);
    // Only key events, so there is no position to give at any time.
    EXPECT_EQ(CursorTimeline({{1, 0.5, 0.5, Type::key}, {2, 0.5, 0.5, Type::key}}).position(1.5), std::nullopt);
}

// Only down events count as clicks, and both range ends are inclusive. An inverted range or a
// non-finite end gives no clicks.
TEST(CursorTimeline, ClicksInAnInclusiveRange) {
    const CursorEvent downAt1{1, 0.1, 0.1, Type::down}, downAt2{2, 0.2, 0.2, Type::down}, downAt3{3, 0.3, 0.3, Type::down};
    const CursorTimeline track({downAt1, {1.5, 0, 0, Type::up}, downAt2, {2.5, 0.5, 0.5, Type::move}, downAt3,
                                {3.5, 0, 0, Type::up}});
    struct Case { const char* name; TimeRange range; std::vector<CursorEvent> expected; };
    const Case cases[] = {
        {"both ends inclusive", {1, 3}, {downAt1, downAt2, downAt3}},
        {"a point range on a click", {2, 2}, {downAt2}},
        {"ups are never clicks", {3.2, 4}, {}},
        {"after every event", {9, 10}, {}},
        {"inverted", {3, 1}, {}},
        {"non-finite start", {-inf, 3}, {}},
        {"NaN end", {0, nan}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(track.clicks(c.range), c.expected);
    }
    EXPECT_TRUE(CursorTimeline().clicks({0, 10}).empty());
}

// One click at 0. A ripple lasts 0.35 s: its radius grows linearly from 20 to 36 and its alpha
// falls from 0.5 to 0, so at 0.175 they are 28 and 0.25. The size factor scales the radius only:
// 28 × 2 = 56 and 20 × 2 = 40.
TEST(CursorTimeline, ClickRipples) {
    struct Case { const char* name; double time; double size; std::vector<CursorClickHighlightInstance> expected; };
    const CursorTimeline track({{0, 0.25, 0.75, Type::down}});
    const Case cases[] = {
        {"at the click", 0, 1, {{0.25, 0.75, 20, 0.5}}},
        {"halfway", 0.175, 1, {{0.25, 0.75, 28, 0.25}}},
        {"halfway, double size", 0.175, 2, {{0.25, 0.75, 56, 0.25}}},
        {"at the click, double size", 0, 2, {{0.25, 0.75, 40, 0.5}}},
        {"after the ripple", 0.36, 1, {}},
        {"before the click", -0.01, 1, {}},
        {"NaN time", nan, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(track.clickHighlights(c.time, c.size), c.expected);
    }
    // Overlapping ripples come oldest first; the up between them is no ripple.
    const CursorTimeline two({{0, 0.1, 0.1, Type::down}, {0.05, 0.1, 0.1, Type::up}, {0.175, 0.9, 0.9, Type::down}});
    const auto ripples = two.clickHighlights(0.35, 1);
    ASSERT_EQ(ripples.size(), 2u);
    EXPECT_DOUBLE_EQ(ripples[0].radius, 36);
    EXPECT_DOUBLE_EQ(ripples[0].alpha, 0);
    EXPECT_EQ(ripples[1].x, 0.9);
    EXPECT_DOUBLE_EQ(ripples[1].radius, 28);
}

// Both ends of the 0 to 0.35 s span are inclusive; anything outside it, NaN or infinity gives no
// state.
TEST(CursorClickHighlight, StateAtTheEdges) {
    struct Case { double elapsed; std::optional<CursorClickHighlight::State> expected; };
    const Case cases[] = {
        {0, CursorClickHighlight::State{20, 0.5}},
        {0.35, CursorClickHighlight::State{36, 0}},
        {0.3500001, std::nullopt},
        {-0.0001, std::nullopt},
        {nan, std::nullopt},
        {inf, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elapsed);
        EXPECT_EQ(CursorClickHighlight::state(c.elapsed, 1), c.expected);
    }
}

// Moves, ups and keys never count; a single down is enough.
TEST(CursorTimeline, HasRecordedClicksCountsOnlyDowns) {
    EXPECT_FALSE(CursorTimeline({{0, 0, 0, Type::move}, {1, 0, 0, Type::up}, {2, 0, 0, Type::key}}).hasRecordedClicks());
    EXPECT_TRUE(CursorTimeline({{0, 0, 0, Type::move}, {1, 0, 0, Type::down}}).hasRecordedClicks());
    EXPECT_FALSE(CursorTimeline().hasRecordedClicks());
}

// The outline at baseHeight is exactly these points; at a height of 48 every coordinate is
// expected doubled.
TEST(CursorArrow, OutlineScalesWithTheReferenceHeight) {
    const std::vector<Point> base = {{0, 0}, {0, 18}, {4.5, 14.2}, {7.6, 21.5}, {10.8, 20.1}, {7.7, 12.8}, {13.0, 12.6}};
    EXPECT_EQ(CursorArrow::path(CursorArrow::baseHeight), base);
    std::vector<Point> doubled;
    for (const Point& p : base) doubled.push_back({p.x * 2, p.y * 2});
    EXPECT_EQ(CursorArrow::path(48), doubled);
}

// Size is clamped to 0.5 to 2.5, with NaN and -inf going to 0.5 and inf to 2.5, while the three
// flags pass through unchanged.
TEST(CursorLayerLogic, ClampAndEffective) {
    struct Case { double size; double clamped; };
    const Case cases[] = {{0.1, 0.5}, {3, 2.5}, {1.3, 1.3}, {0.5, 0.5}, {2.5, 2.5}, {nan, 0.5}, {inf, 2.5}, {-inf, 0.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const CursorLayer clamped = CursorLayerLogic::clamp(CursorLayer{false, c.size, false, true});
        EXPECT_EQ(clamped, (CursorLayer{false, c.clamped, false, true}));
    }
    // An absent layer takes the defaults. A present one is returned as it is, size 7 included, so
    // effective does not clamp.
    EXPECT_EQ(CursorLayerLogic::effective(std::nullopt), (CursorLayer{true, 1.0, true, false}));
    EXPECT_EQ(CursorLayerLogic::effective(CursorLayer{true, 7, false, true}), (CursorLayer{true, 7, false, true}));
}

}  // namespace
}  // namespace brivel
