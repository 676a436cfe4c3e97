/*
 * Checks privacy regions and the editing math that places and times them. A region is a normalised
 * rectangle with a mode, a strength, a start and an optional end. JSON decoding rejects unknown
 * modes, missing keys and wrong types, and clamps huge numbers to bounded values. imageRect fits
 * or fills the source into the video rectangle, and normalized turns a drawn rectangle into
 * image-relative fractions. timing applies a drag measured in edited-timeline time and maps the
 * result back to source time through the segments. Degenerate input gives a fallback or an
 * unchanged region rather than NaN.
 */
#include "EditModel/PrivacyEditingMath.h"
#include "EditModel/PrivacyRegion.h"

#include <gtest/gtest.h>

#include <limits>

namespace brivel {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Every test region shares the same id, rectangle (0.1, 0.2, 0.3, 0.4), blur mode and strength 24,
// so only the times vary.
PrivacyRegion region(double start, std::optional<double> end) {
    return PrivacyRegion{"R1", 0.1, 0.2, 0.3, 0.4, PrivacyRegion::Mode::blur, 24, start, end};
}

// EXPECT_DOUBLE_EQ allows a few units of rounding, needed because the rectangles are produced by
// scaling and division.
void expectRect(const Rect& actual, const Rect& expected) {
    EXPECT_DOUBLE_EQ(actual.x, expected.x);
    EXPECT_DOUBLE_EQ(actual.y, expected.y);
    EXPECT_DOUBLE_EQ(actual.width, expected.width);
    EXPECT_DOUBLE_EQ(actual.height, expected.height);
}

TEST(PrivacyRegion, GoldenJsonAndRoundTrip) {
    const PrivacyRegion open{"A/1", 0.5, 0.25, 0.125, 0.75, PrivacyRegion::Mode::solid, 24, 2, std::nullopt};
    // An open region has no "end" key at all; keys are sorted and the "/" in the id is escaped.
    const char* openJson =
        R"({"height":0.75,"id":"A\/1","mode":"solid","start":2,"strength":24,"width":0.125,"x":0.5,"y":0.25})";
    EXPECT_EQ(JsonWriter::encode(open.toJson()), openJson);
    EXPECT_EQ(PrivacyRegion::fromJson(JsonReader::parse(openJson)), open);

    PrivacyRegion closed = open;
    closed.mode = PrivacyRegion::Mode::blur;
    closed.end = 5.5;
    const std::string closedJson = JsonWriter::encode(closed.toJson());
    EXPECT_EQ(closedJson,
              R"({"end":5.5,"height":0.75,"id":"A\/1","mode":"blur","start":2,"strength":24,"width":0.125,"x":0.5,"y":0.25})");
    EXPECT_EQ(PrivacyRegion::fromJson(JsonReader::parse(closedJson)), closed);

    // A null end reads as absent, unknown keys are ignored, usable numbers are kept.
    const PrivacyRegion odd = PrivacyRegion::fromJson(JsonReader::parse(
        R"({"id":"o","x":-1,"y":3,"width":2,"height":0,"mode":"blur","strength":-4,"start":9,"end":null,"extra":1})"));
    EXPECT_EQ(odd, (PrivacyRegion{"o", -1, 3, 2, 0, PrivacyRegion::Mode::blur, -4, 9, std::nullopt}));
}

TEST(PrivacyRegion, DecodingRefusals) {
    struct Case { const char* name; const char* document; };
    const Case cases[] = {
        {"unknown mode", R"({"id":"a","x":0,"y":0,"width":1,"height":1,"mode":"pixelate","strength":24,"start":0})"},
        {"mode in other case", R"({"id":"a","x":0,"y":0,"width":1,"height":1,"mode":"Blur","strength":24,"start":0})"},
        {"no strength", R"({"id":"a","x":0,"y":0,"width":1,"height":1,"mode":"blur","start":0})"},
        {"no id", R"({"x":0,"y":0,"width":1,"height":1,"mode":"blur","strength":24,"start":0})"},
        {"null start", R"({"id":"a","x":0,"y":0,"width":1,"height":1,"mode":"blur","strength":24,"start":null})"},
        {"string x", R"({"id":"a","x":"0","y":0,"width":1,"height":1,"mode":"blur","strength":24,"start":0})"},
        {"string end", R"({"id":"a","x":0,"y":0,"width":1,"height":1,"mode":"blur","strength":24,"start":0,"end":"5"})"},
        {"not an object", R"(["a",0,0,1,1])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(PrivacyRegion::fromJson(JsonReader::parse(c.document)), JsonDecodingError);
    }
}

TEST(PrivacyRegion, DecodingMakesUnusableNumbersHarmless) {
    struct Case {
        const char* name;
        const char* json;
        PrivacyRegion decoded;
    };
    // Ordinary values, including x below 0, y above 1 and a fractional strength, pass through. In
    // the huge case x, height and strength come back as -1000, 1000 and -10000, while the end
    // keeps 1e300.
    const Case cases[] = {
        {"ordinary values stay as they are",
         R"({"height":0.4,"id":"R1","mode":"blur","start":1.5,"strength":24.9,"width":0.3,"x":-0.1,"y":1.2})",
         {"R1", -0.1, 1.2, 0.3, 0.4, PrivacyRegion::Mode::blur, 24.9, 1.5, std::nullopt}},
        {"huge numbers",
         R"({"end":1e300,"height":1e300,"id":"R1","mode":"solid","start":0,"strength":-5e300,"width":0.5,"x":-1e300,"y":0})",
         {"R1", -1000, 0, 0.5, 1000, PrivacyRegion::Mode::solid, -10000, 0, 1e300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrivacyRegion::fromJson(JsonReader::parse(c.json)), c.decoded);
    }
}

TEST(PrivacyRegion, IsActiveIsHalfOpen) {
    struct Case { std::optional<double> end; double t; bool active; };
    // Active means start <= t < end, with no upper bound when the end is open: 2 is active, 5 is
    // not for end 5, and NaN is never active.
    const Case cases[] = {
        {std::nullopt, 2, true},  {std::nullopt, 1e9, true}, {std::nullopt, 1.999, false},
        {5.0, 2, true},           {5.0, 4.999, true},        {5.0, 5, false},
        {5.0, 1.999, false},      {5.0, nan, false},         {std::nullopt, nan, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(region(2, c.end).isActive(c.t), c.active);
    }
}

TEST(PrivacyEditingMath, ImageRect) {
    const Rect video{0, 0, 960, 720};
    const Size hd{1920, 1080};
    struct Case { const char* name; Size source; double zoom; Point offset; bool fill; Rect expected; };
    // Fitted uses the smaller scale, min(960/1920, 720/1080) = 0.5, giving 960x540 centred at y
    // (720 - 540) / 2 = 90. Filled uses the larger, 720/1080, giving 1280x720 at x -160. Zoom 2
    // doubles to 1920x1080 centred at (-480, -180), and the offset is added afterwards. A zero or
    // NaN source size returns the video rectangle unchanged.
    const Case cases[] = {
        {"fitted", hd, 1, {}, false, {0, 90, 960, 540}},
        {"filled", hd, 1, {}, true, {-160, 0, 1280, 720}},
        {"fitted, zoom 2", hd, 2, {}, false, {-480, -180, 1920, 1080}},
        {"fitted, offset", hd, 1, {10, -20}, false, {10, 70, 960, 540}},
        {"source width 0", {0, 1080}, 1, {}, false, video},
        {"source height NaN", {1920, nan}, 1, {}, false, video},
        {"video rect not at origin", hd, 1, {}, false, {0, 90, 960, 540}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(PrivacyEditingMath::imageRect(video, c.source, c.zoom, c.offset, c.fill), c.expected);
    }
    // A video rectangle away from the origin shifts the fitted image by its origin: 50 + 90 = 140.
    expectRect(PrivacyEditingMath::imageRect({100, 50, 960, 720}, hd, 1, {}, false), {100, 140, 960, 540});
}

TEST(PrivacyEditingMath, Normalized) {
    const Rect image{0, 90, 960, 540};
    struct Case { const char* name; Rect rect; Rect image; Rect expected; };
    // Fractions are relative to the image: (480 - 0) / 960 = 0.5 and (360 - 90) / 540 = 0.5. A
    // negative size is flipped first, and parts outside the image are clipped (-100 becomes 0,
    // leaving width 100/960). No overlap, an edge-only touch or any degenerate input yields the
    // zero rectangle.
    const Case cases[] = {
        {"inside", {480, 360, 240, 135}, image, {0.5, 0.5, 0.25, 0.25}},
        {"drawn from the other corner", {720, 495, -240, -135}, image, {0.5, 0.5, 0.25, 0.25}},
        {"clipped at the left", {-100, 90, 200, 100}, image, {0, 0, 100.0 / 960, 100.0 / 540}},
        {"wholly outside", {1000, 0, 50, 50}, image, {}},
        {"touching only an edge", {960, 90, 50, 50}, image, {}},
        {"image without width", {0, 0, 10, 10}, {0, 0, 0, 100}, {}},
        {"image with NaN height", {0, 0, 10, 10}, {0, 0, 100, nan}, {}},
        {"NaN rectangle", {nan, 100, 10, 10}, image, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectRect(PrivacyEditingMath::normalized(c.rect, c.image), c.expected);
    }
}

TEST(PrivacyEditingMath, TimingOverOneSegment) {
    using Drag = PrivacyEditingMath::TimeDrag;
    const std::vector<EditSegment> plain{EditSegment("s1", 0, 10, 1, false)};
    struct Case { const char* name; Drag drag; double delta; double start; double end; };
    // The region runs 2 to 4 with minimum length 0.1. A move keeps length 2 and is pushed back
    // inside 0 to 10 (8 gives 8 to 10). A start drag stops at 4 - 0.1 = 3.9, and an end drag stops
    // at 2 + 0.1 = 2.1 or at the timeline end 10.
    const Case cases[] = {
        {"move by 3", Drag::move, 3, 5, 7},      {"move past the end", Drag::move, 8, 8, 10},
        {"move before 0", Drag::move, -5, 0, 2}, {"start past the end", Drag::start, 5, 3.9, 4},
        {"start before 0", Drag::start, -5, 0, 4}, {"end before the start", Drag::end, -5, 2, 2.1},
        {"end past the timeline", Drag::end, 10, 2, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PrivacyRegion moved = PrivacyEditingMath::timing(region(2, 4.0), c.drag, c.delta, plain, 0.1);
        EXPECT_DOUBLE_EQ(moved.start, c.start);
        ASSERT_TRUE(moved.end.has_value());
        EXPECT_DOUBLE_EQ(*moved.end, c.end);
        // The rectangle, mode and strength travel unchanged.
        EXPECT_EQ(moved.id, "R1");
        EXPECT_EQ((Rect{moved.x, moved.y, moved.width, moved.height}), (Rect{0.1, 0.2, 0.3, 0.4}));
        EXPECT_EQ(moved.strength, 24);
    }
}

TEST(PrivacyEditingMath, TimingSpeedsOpenEndsAndDegenerateInput) {
    using Drag = PrivacyEditingMath::TimeDrag;
    const std::vector<EditSegment> doubled{EditSegment("s1", 0, 10, 2, false)};
    // At speed 2, source 2 to 4 is timeline 1 to 2; moving by 1 gives timeline 2 to 3, which is
    // source 4 to 6.
    const PrivacyRegion sped = PrivacyEditingMath::timing(region(2, 4.0), Drag::move, 1, doubled, 0.1);
    EXPECT_DOUBLE_EQ(sped.start, 4);
    EXPECT_DOUBLE_EQ(*sped.end, 6);

    // An open end counts as the end of the last segment and becomes explicit.
    const std::vector<EditSegment> two{EditSegment("a", 0, 4, 1, false), EditSegment("b", 6, 10, 1, false)};
    // Timeline 0 to 4 is segment a and 4 to 8 is segment b's source 6 to 10, so the open end
    // becomes source 10 and the start moves from 1 to 2.
    const PrivacyRegion opened = PrivacyEditingMath::timing(region(1, std::nullopt), Drag::start, 1, two, 0.1);
    EXPECT_DOUBLE_EQ(opened.start, 2);
    EXPECT_EQ(opened.end, std::optional<double>(10));

    // A move across a cut lands in source time on the far side of it.
    const PrivacyRegion across = PrivacyEditingMath::timing(region(1, 2.0), Drag::move, 4, two, 0.1);
    EXPECT_DOUBLE_EQ(across.start, 7);
    EXPECT_DOUBLE_EQ(*across.end, 8);

    // A minimum longer than the timeline is cut down to the timeline.
    const std::vector<EditSegment> shortOne{EditSegment("s", 0, 3, 1, false)};
    // The 60 s minimum is limited to the 3 s timeline, so the region widens to 0 to 3.
    const PrivacyRegion widened = PrivacyEditingMath::timing(region(1, 1.5), Drag::move, 0, shortOne, 60);
    EXPECT_DOUBLE_EQ(widened.start, 0);
    EXPECT_DOUBLE_EQ(*widened.end, 3);

    // A NaN or negative minimum never lets the end pass the start.
    for (double minimum : {nan, -1.0}) {
        const PrivacyRegion r = PrivacyEditingMath::timing(region(2, 4.0), Drag::end, -5, shortOne, minimum);
        EXPECT_DOUBLE_EQ(r.start, 2);
        EXPECT_DOUBLE_EQ(*r.end, 2);
    }

    const PrivacyRegion original = region(2, std::nullopt);
    // With no segments, a NaN delta or an infinite delta, the region is returned exactly as given.
    EXPECT_EQ(PrivacyEditingMath::timing(original, Drag::move, 1, {}, 0.1), original);
    EXPECT_EQ(PrivacyEditingMath::timing(original, Drag::move, nan, shortOne, 0.1), original);
    EXPECT_EQ(PrivacyEditingMath::timing(original, Drag::end, inf, shortOne, 0.1), original);
}

}  // namespace
}  // namespace brivel
