/*
 * Checks CameraLayer's JSON form and the CameraLayerLogic helpers. Decoding a layer throws for
 * missing required keys and for some values of the wrong kind. It falls back to defaults for null,
 * absent or unrecognised optional values. A CameraBackgroundEffect decoded on its own is strict.
 * The logic tests cover visibility against hidden ranges, clamping of placement values, the choice
 * among overlapping layout overrides, and toggling of hidden ranges.
 */
#include "EditModel/CameraLayerLogic.h"

#include <gtest/gtest.h>

#include <limits>

namespace brivel {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The keys a camera layer cannot do without; each test adds what it is about.
Json requiredKeys() {
    // Each test adds or removes a single key here, so every other key stays valid and a result can
    // be tied to that key.
    return JsonReader::parse(R"({"enabled":true,"shape":"rounded","x":80,"y":75,"size":22,"hiddenRanges":[]})");
}

CameraLayer layerWith(std::vector<TimeRange> hidden) {
    CameraLayer layer;
    layer.hiddenRanges = std::move(hidden);
    return layer;
}

TEST(CameraLayer, GoldenJsonAndRoundTrip) {
    CameraLayer layer;
    layer.layout = CameraLayout::right;
    layer.aspectRatio = 1.5;
    layer.columnWidth = 30;
    layer.enabled = true;
    layer.shape = CameraShape::square;
    layer.x = 85;
    layer.y = 80;
    layer.size = 20;
    layer.hiddenRanges = {{1, 2}};
    // Override fields in order: id, range, layout, x, y, size, aspectRatio, columnWidth, matching
    // the JSON below.
    layer.layoutOverrides = {{"O1", {3, 4}, CameraLayout::left, 10, 20, 30, 0.75, 40}};
    layer.background = CameraBackgroundEffect::blur(0.6);
    const char* json =
        R"({"aspectRatio":1.5,"background":{"intensity":0.6,"kind":"blur"},"columnWidth":30,"enabled":true,)"
        R"("hiddenRanges":[{"end":2,"start":1}],"layout":"right","layoutOverrides":[{"aspectRatio":0.75,)"
        R"("columnWidth":40,"id":"O1","layout":"left","range":{"end":4,"start":3},"size":30,"x":10,"y":20}],)"
        R"("shape":"square","size":20,"x":85,"y":80})";
    // Keys are written alphabetically at every level, nested objects included.
    EXPECT_EQ(JsonWriter::encode(layer.toJson()), json);
    EXPECT_EQ(CameraLayer::fromJson(JsonReader::parse(json)), layer);

    layer.background = CameraBackgroundEffect::color("#22AA44");
    const CameraLayer colored = CameraLayer::fromJson(JsonReader::parse(JsonWriter::encode(layer.toJson())));
    EXPECT_EQ(colored, layer);
    // The hex text is written as given, upper case included.
    EXPECT_EQ(JsonWriter::encode(CameraBackgroundEffect::color("#22AA44").toJson()), R"({"hex":"#22AA44","kind":"color"})");
}

TEST(CameraLayer, LenientDecodeFallbacks) {
    struct Case {
        const char* name;
        const char* key;
        const char* value;  // JSON text, or nullptr to leave the key out
        CameraLayout layout;
        double aspectRatio;
        double columnWidth;
        std::optional<CameraBackgroundEffect> background;
        std::size_t overrides;
    };
    const auto none = std::nullopt;
    // The first case shows the defaults: overlay, aspect ratio 1, column width 25, no background
    // and no overrides. A layout that is unknown text, a number or null falls back to overlay. A
    // background that is null, text, an unknown kind or a blur without intensity becomes absent. A
    // colour ignores a stray intensity.
    const Case cases[] = {
        {"all optional keys absent", "", nullptr, CameraLayout::overlay, 1, 25, none, 0},
        {"layout left", "layout", R"("left")", CameraLayout::left, 1, 25, none, 0},
        {"unknown layout", "layout", R"("pip")", CameraLayout::overlay, 1, 25, none, 0},
        {"layout as number", "layout", "2", CameraLayout::overlay, 1, 25, none, 0},
        {"layout null", "layout", "null", CameraLayout::overlay, 1, 25, none, 0},
        {"aspect ratio null", "aspectRatio", "null", CameraLayout::overlay, 1, 25, none, 0},
        {"column width null", "columnWidth", "null", CameraLayout::overlay, 1, 25, none, 0},
        {"overrides null", "layoutOverrides", "null", CameraLayout::overlay, 1, 25, none, 0},
        {"background null", "background", "null", CameraLayout::overlay, 1, 25, none, 0},
        {"unknown background kind", "background", R"({"kind":"sparkle"})", CameraLayout::overlay, 1, 25, none, 0},
        {"blur without intensity", "background", R"({"kind":"blur"})", CameraLayout::overlay, 1, 25, none, 0},
        {"background as text", "background", R"("blur")", CameraLayout::overlay, 1, 25, none, 0},
        {"colour with a stray intensity", "background", R"({"kind":"color","hex":"#123456","intensity":3})",
         CameraLayout::overlay, 1, 25, CameraBackgroundEffect::color("#123456"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json j = requiredKeys();
        // The first case has no value, so only the required keys are decoded.
        if (c.value) j[c.key] = JsonReader::parse(c.value);
        const CameraLayer layer = CameraLayer::fromJson(j);
        EXPECT_EQ(layer.layout, c.layout);
        EXPECT_EQ(layer.aspectRatio, c.aspectRatio);
        EXPECT_EQ(layer.columnWidth, c.columnWidth);
        EXPECT_EQ(layer.background, c.background);
        EXPECT_EQ(layer.layoutOverrides.size(), c.overrides);
        // The required keys come through untouched.
        EXPECT_EQ(layer.shape, CameraShape::rounded);
        EXPECT_EQ(layer.size, 22);
    }

    // Re-encoding writes every key but an absent background, the lists even when empty.
    EXPECT_EQ(JsonWriter::encode(CameraLayer::fromJson(requiredKeys()).toJson()),
              R"({"aspectRatio":1,"columnWidth":25,"enabled":true,"hiddenRanges":[],"layout":"overlay",)"
              R"("layoutOverrides":[],"shape":"rounded","size":22,"x":80,"y":75})");
}

TEST(CameraLayer, DecodingRefusals) {
    struct Case { const char* name; const char* key; const char* value; };  // value nullptr: key removed
    // Besides missing required keys, a null hidden range list and an unknown shape, some wrong
    // kinds throw. aspectRatio and columnWidth throw on text or bool although they accept null.
    // Inside overrides nothing falls back: one incomplete override or an unknown override layout
    // fails the whole layer.
    const Case cases[] = {
        {"no enabled", "enabled", nullptr},
        {"no shape", "shape", nullptr},
        {"no x", "x", nullptr},
        {"no size", "size", nullptr},
        {"no hidden ranges", "hiddenRanges", nullptr},
        {"null hidden ranges", "hiddenRanges", "null"},
        {"unknown shape", "shape", R"("hexagon")"},
        {"enabled as number", "enabled", "1"},
        {"aspect ratio as text", "aspectRatio", R"("1.5")"},
        {"column width as bool", "columnWidth", "true"},
        {"hidden range without end", "hiddenRanges", R"([{"start":1}])"},
        {"one bad override", "layoutOverrides",
         R"([{"id":"a","range":{"start":0,"end":1},"layout":"left","x":1,"y":1,"size":10,"aspectRatio":1,"columnWidth":25},)"
         R"({"id":"b","range":{"start":0,"end":1},"layout":"left","x":1,"y":1,"size":10,"aspectRatio":1}])"},
        {"override with unknown layout", "layoutOverrides",
         R"([{"id":"a","range":{"start":0,"end":1},"layout":"pip","x":1,"y":1,"size":10,"aspectRatio":1,"columnWidth":25}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json j = requiredKeys();
        if (c.value) j[c.key] = JsonReader::parse(c.value);
        else j.erase(c.key);
        EXPECT_THROW(CameraLayer::fromJson(j), JsonDecodingError);
    }
}

TEST(CameraBackgroundEffect, DecodedAloneIsStrict) {
    try {
        CameraBackgroundEffect::fromJson(JsonReader::parse(R"({"kind":"sparkle"})"));
        FAIL() << "an unknown kind decoded";
    } catch (const JsonDecodingError& e) {
        // The message names the key and the unknown kind.
        EXPECT_STREQ(e.what(), "\"kind\": Unknown CameraBackgroundEffect kind: sparkle");
    }
    // On its own, a blur needs its intensity and an effect needs its kind. Inside a CameraLayer
    // these cases become no background.
    EXPECT_THROW(CameraBackgroundEffect::fromJson(JsonReader::parse(R"({"kind":"blur"})")), JsonDecodingError);
    EXPECT_THROW(CameraBackgroundEffect::fromJson(JsonReader::parse(R"({"hex":"#000000"})")), JsonDecodingError);
    // A key that does not belong to the kind, here hex on a blur, is ignored.
    EXPECT_EQ(CameraBackgroundEffect::fromJson(JsonReader::parse(R"({"kind":"blur","intensity":2,"hex":"#fff"})")),
              CameraBackgroundEffect::blur(2));
    // Equality compares the intensity, not only the kind.
    EXPECT_NE(CameraBackgroundEffect::blur(2), CameraBackgroundEffect::blur(3));
}

TEST(CameraLayerLogic, IsVisible) {
    EXPECT_FALSE(CameraLayerLogic::isVisible(std::nullopt, 1));
    CameraLayer disabled;
    disabled.enabled = false;
    EXPECT_FALSE(CameraLayerLogic::isVisible(disabled, 1));

    // The inverted range 9 to 8 hides nothing, so 8.5 stays visible.
    const CameraLayer hidden = layerWith({{2, 4}, {9, 8}});
    struct Case { double t; bool visible; };
    // Both ends of a hidden range are hidden, so 2 and 4 are. A NaN time stays visible.
    const Case cases[] = {{2, false}, {3, false}, {4, false}, {1.999, true}, {4.001, true}, {8.5, true}, {nan, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(CameraLayerLogic::isVisible(hidden, c.t), c.visible);
    }
}

TEST(CameraLayerLogic, Clamp) {
    CameraLayer layer = layerWith({{5, 1}});
    layer.x = 120;
    layer.y = -5;
    layer.size = 70;
    layer.aspectRatio = 3;
    layer.columnWidth = 10;
    layer.layoutOverrides = {{"A", {-1, -3}, CameraLayout::left, nan, inf, -inf, nan, 100},
                             {"B", {nan, nan}, CameraLayout::right, 50, 50, 20, 1, 30},
                             {"C", {2, nan}, CameraLayout::overlay, 50, 50, 20, 1, 30}};
    layer.background = CameraBackgroundEffect::blur(1);

    const CameraLayer clamped = CameraLayerLogic::clamp(layer);
    // Bounds seen in the results: x and y 0 to 100, size 5 to 50, aspect ratio 0.5 to 2, column
    // width 20 to 45.
    EXPECT_EQ(clamped.x, 100);
    EXPECT_EQ(clamped.y, 0);
    EXPECT_EQ(clamped.size, 50);
    EXPECT_EQ(clamped.aspectRatio, 2);
    EXPECT_EQ(clamped.columnWidth, 20);
    // NaN gives the lower bound (x 0, aspect ratio 0.5), +inf y gives 100 and -inf size gives 5.
    // The range -1 to -3 becomes 0 to 0: the start is floored at 0 and the end raised to the
    // start.
    EXPECT_EQ(clamped.layoutOverrides[0], (CameraLayoutOverride{"A", {0, 0}, CameraLayout::left, 0, 100, 5, 0.5, 45}));
    EXPECT_EQ(clamped.layoutOverrides[1].range, (TimeRange{0, 0}));
    // A NaN start becomes 0 and a NaN end takes the start.
    EXPECT_EQ(clamped.layoutOverrides[2].range, (TimeRange{2, 2}));
    // Not placement values: untouched.
    EXPECT_EQ(clamped.hiddenRanges, layer.hiddenRanges);
    EXPECT_EQ(clamped.background, layer.background);
    // Values in range pass unchanged, so clamping twice changes nothing.
    EXPECT_EQ(CameraLayerLogic::clamp(clamped), clamped);
}

TEST(CameraLayerLogic, OverrideLaterWins) {
    CameraLayer layer;
    layer.layoutOverrides = {{"A", {0, 10}, CameraLayout::left, 0, 0, 10, 1, 25},
                             {"B", {5, 6}, CameraLayout::right, 0, 0, 10, 1, 25}};
    struct Case { double t; const char* id; };
    // Where A and B overlap, at 5 and 5.5, B wins because it comes later in the list. A's ends are
    // inclusive, and a time outside every override gives nothing.
    const Case cases[] = {{5.5, "B"}, {5, "B"}, {7, "A"}, {10, "A"}, {0, "A"}, {10.5, nullptr}, {-0.1, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const auto found = CameraLayerLogic::override(c.t, layer);
        if (c.id) {
            ASSERT_TRUE(found.has_value());
            EXPECT_EQ(found->id, c.id);
        } else {
            EXPECT_EQ(found, std::nullopt);
        }
    }
}

TEST(CameraLayerLogic, ToggleHidden) {
    struct Case { const char* name; std::vector<TimeRange> before; TimeRange toggled; std::vector<TimeRange> after; };
    // A toggle that meets hidden ranges, ends included, removes every range it meets, duplicates
    // too. One that meets none is added, and the list is sorted by start, ties keeping list order.
    // The inverted 5 to 4 does not meet 5 to 6.
    const Case cases[] = {
        {"hides a new range", {}, {1, 2}, {{1, 2}}},
        {"a part shows the whole range again", {{1, 2}}, {1.5, 1.6}, {}},
        {"touching two ranges removes both", {{0, 2}, {3, 5}}, {2, 3}, {}},
        {"a free range is added in start order", {{3, 5}, {0, 2}}, {7, 8}, {{0, 2}, {3, 5}, {7, 8}}},
        {"added between, not merged", {{0, 2}, {6, 7}}, {3, 4}, {{0, 2}, {3, 4}, {6, 7}}},
        {"a single point at the start touches", {{3, 4}}, {3.0, 3.0}, {}},
        {"duplicates of a touched range go too", {{1, 2}, {5, 6}, {1, 2}}, {1, 1}, {{5, 6}}},
        {"equal starts keep the earlier first", {{5, 4}}, {5, 6}, {{5, 4}, {5, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CameraLayer layer = layerWith(c.before);
        layer.size = 33;
        const CameraLayer toggled = CameraLayerLogic::toggleHidden(layer, c.toggled);
        EXPECT_EQ(toggled.hiddenRanges, c.after);
        // Only the hidden ranges change; size passes through.
        EXPECT_EQ(toggled.size, 33);
    }
}

}  // namespace
}  // namespace brivel
