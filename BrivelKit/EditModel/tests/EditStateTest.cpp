/*
 * Tests EditState as a whole document. initial() builds a one-segment state whose encoding is
 * checked byte for byte, and a document with every key must round-trip to the same bytes. Decoding
 * refuses the whole document when a required key or a strictly read nested record is wrong, yet
 * some nested records fall back to defaults or drop out. The last tests cover screenImageTime,
 * which holds the picture over merged freeze ranges and then maps it through screen media edits,
 * and hasMicrophoneEdit.
 */
#include "EditModel/EditState.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace brivel {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The encoding of initial(12.5, ...) with no layers or flag. It has one segment "s1" from 0 to the
// duration at speed 1, a solid background, zero padding and radius, no zoom regions and version 1,
// with no key for any optional field.
const char* const initialJson =
    R"({"background":{"color":"#0f172a","type":"solid"},)"
    R"("segments":[{"end":12.5,"id":"s1","muted":false,"speed":1,"start":0}],)"
    R"("updatedAt":"2026-03-01T09:30:00Z","version":1,"videoBorderRadius":0,"videoPadding":0,"zoomRegions":[]})";

// A document with every key present, in the canonical form.
const char* const fullJson =
    R"({"audioMix":{"microphoneGain":1.5,"microphoneMuted":false,"systemGain":0.5,"systemMuted":true},)"
    R"("background":{"gradientAngle":90,"gradientFrom":"#000000","gradientTo":"#ffffff","type":"gradient"},)"
    R"("cameraLayer":{"aspectRatio":1,"background":{"hex":"#00ff00","kind":"color"},"columnWidth":25,)"
    R"("enabled":true,"hiddenRanges":[{"end":3,"start":2}],"layout":"overlay","layoutOverrides":[],)"
    R"("shape":"circle","size":20,"x":85,"y":80},)"
    R"("captionsEnabled":true,)"
    R"("cursorLayer":{"autoZoomOnClicks":true,"clickHighlight":true,"enabled":true,"size":1.25},)"
    R"("privacyRegions":[{"end":4,"height":0.1,"id":"P","mode":"blur","start":1,"strength":24,"width":0.2,"x":0.3,"y":0.4}],)"
    R"("screenFreezeRanges":[],)"
    R"("segments":[{"end":4,"id":"a","muted":false,"speed":1,"start":0},{"end":9,"id":"b","muted":true,"speed":2,"start":6}],)"
    R"("trackMediaEdits":[{"id":"V","range":{"end":14,"start":10},"relativeFile":"voiceovers\/V.m4a","role":"microphone","sourceStart":0}],)"
    R"("updatedAt":"2026-03-02T10:00:00Z","version":1,"videoBorderRadius":12,"videoPadding":8,)"
    R"("zoomRegions":[{"easeIn":0.3,"easeOut":0.3,"endTime":3,"id":"z","startTime":1,"x":50,"y":40,"zoom":2}]})";

// A 30-second initial state that differs only in its freeze list.
EditState withFreezes(std::vector<TimeRange> freezes) {
    EditState s = EditState::initial(30, "t", std::nullopt, std::nullopt, std::nullopt);
    s.screenFreezeRanges = std::move(freezes);
    return s;
}

TEST(EditState, InitialIsByteExact) {
    const EditState s = EditState::initial(12.5, "2026-03-01T09:30:00Z", std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(JsonWriter::encode(s.toJson()), initialJson);
    EXPECT_EQ(EditState::fromJson(JsonReader::parse(initialJson)), s);

    // The caller's layers and flag are stored as given; the rest stays absent.
    CameraLayer camera;
    camera.x = 85;
    camera.size = 20;
    // The camera layer, cursor layer and captions flag are the optional arguments of initial, in
    // that order.
    const EditState withLayers =
        EditState::initial(3, "now", camera, CursorLayer{true, 1.5, false, false}, false);
    EXPECT_EQ(withLayers.cameraLayer, camera);
    EXPECT_EQ(withLayers.cursorLayer, (CursorLayer{true, 1.5, false, false}));
    EXPECT_EQ(withLayers.captionsEnabled, false);
    const Json encoded = withLayers.toJson();
    for (const char* key : {"audioMix", "screenFreezeRanges", "trackMediaEdits", "privacyRegions"})
        EXPECT_FALSE(encoded.contains(key)) << key;

    // A negative duration is stored as it is: a segment that ends before it starts.
    const EditState backwards = EditState::initial(-2, "now", std::nullopt, std::nullopt, std::nullopt);
    // initial(-2, ...) gives one segment from 0 to -2.
    EXPECT_EQ(backwards.segments, (std::vector<EditSegment>{EditSegment("s1", 0, -2, 1, false)}));
}

TEST(EditState, FullDocumentRoundTrips) {
    const EditState s = EditState::fromJson(JsonReader::parse(fullJson));
    // Encoding gives back the exact input bytes, so nothing in the full document is lost, renamed
    // or reordered.
    EXPECT_EQ(JsonWriter::encode(s.toJson()), fullJson);
    EXPECT_EQ(EditState::fromJson(s.toJson()), s);
    // A present empty list stays present; an absent one stays absent.
    EXPECT_EQ(s.screenFreezeRanges, std::optional<std::vector<TimeRange>>(std::vector<TimeRange>{}));
    EXPECT_EQ(s.segments[1].speed, 2);
    ASSERT_TRUE(s.privacyRegions.has_value());
    EXPECT_EQ(s.privacyRegions->at(0).end, 4);
}

// Starting from the full document, each case removes or replaces one top-level key, and the whole
// decode must fail. A fractional version is refused, so version must be a whole number.
TEST(EditState, DocumentFailsWhole) {
    struct Case { const char* name; const char* key; const char* value; };  // value nullptr: key removed
    const Case cases[] = {
        {"no updatedAt", "updatedAt", nullptr},
        {"no version", "version", nullptr},
        {"no segments", "segments", nullptr},
        {"no zoomRegions", "zoomRegions", nullptr},
        {"no background", "background", nullptr},
        {"no videoPadding", "videoPadding", nullptr},
        {"no videoBorderRadius", "videoBorderRadius", nullptr},
        {"null updatedAt", "updatedAt", "null"},
        {"version as text", "version", R"("1")"},
        {"fractional version", "version", "1.5"},
        {"videoPadding as text", "videoPadding", R"("8")"},
        {"segments as object", "segments", "{}"},
        {"segment without end", "segments", R"([{"id":"a","start":0}])"},
        {"zoom without easeOut", "zoomRegions", R"([{"id":"z","startTime":0,"endTime":1,"zoom":2,"x":1,"y":1,"easeIn":0}])"},
        {"unknown background type", "background", R"({"type":"video"})"},
        {"audioMix without systemMuted", "audioMix", R"({"systemGain":1,"microphoneGain":1,"microphoneMuted":false})"},
        {"captionsEnabled as number", "captionsEnabled", "1"},
        {"cursorLayer with text size", "cursorLayer", R"({"size":"big"})"},
        {"cameraLayer without enabled", "cameraLayer", R"({"shape":"circle","x":1,"y":1,"size":10,"hiddenRanges":[]})"},
        {"cameraLayer with unknown shape", "cameraLayer",
         R"({"enabled":true,"shape":"star","x":1,"y":1,"size":10,"hiddenRanges":[]})"},
        {"freeze range without start", "screenFreezeRanges", R"([{"end":3}])"},
        {"media edit with role mic", "trackMediaEdits", R"([{"id":"A","role":"mic","range":{"start":2,"end":4}}])"},
        {"privacy region with unknown mode", "privacyRegions",
         R"([{"id":"a","x":0,"y":0,"width":1,"height":1,"mode":"pixelate","strength":24,"start":0}])"},
        {"privacy regions as object", "privacyRegions", "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json j = JsonReader::parse(fullJson);
        // The value text is parsed to Json before it replaces the key.
        if (c.value) j[c.key] = JsonReader::parse(c.value);
        else j.erase(c.key);
        EXPECT_THROW(EditState::fromJson(j), JsonDecodingError);
    }
    // A top-level array is refused as well.
    EXPECT_THROW(EditState::fromJson(JsonReader::parse("[]")), JsonDecodingError);
}

// Unlike the cases above, these nested problems still load the document. An unknown camera layout
// falls back to overlay, an unreadable camera background is dropped, and null counts as absent for
// optional lists and flags.
TEST(EditState, NestedFallbacksLoadTheDocument) {
    struct Case {
        const char* name;
        const char* key;
        const char* value;
        std::function<bool(const EditState&)> holds;
    };
    const Case cases[] = {
        {"segment without speed and muted", "segments", R"([{"id":"a","start":0,"end":2}])",
         [](const EditState& s) { return s.segments[0] == EditSegment("a", 0, 2, 1, false); }},
        {"segment speed above 4", "segments", R"([{"id":"a","start":0,"end":2,"speed":8}])",
         [](const EditState& s) { return s.segments[0].speed == 4; }},
        {"empty cursor layer", "cursorLayer", "{}",
         [](const EditState& s) { return s.cursorLayer == CursorLayer{true, 1, true, false}; }},
        {"camera layer with unknown layout", "cameraLayer",
         R"({"enabled":true,"shape":"circle","x":1,"y":2,"size":10,"hiddenRanges":[],"layout":"pip"})",
         [](const EditState& s) { return s.cameraLayer && s.cameraLayer->layout == CameraLayout::overlay; }},
        {"camera layer with unreadable background", "cameraLayer",
         R"({"enabled":true,"shape":"circle","x":1,"y":2,"size":10,"hiddenRanges":[],"background":{"kind":"sparkle"}})",
         [](const EditState& s) { return s.cameraLayer && !s.cameraLayer->background; }},
        {"null optional list", "privacyRegions", "null", [](const EditState& s) { return !s.privacyRegions; }},
        {"null captions flag", "captionsEnabled", "null", [](const EditState& s) { return !s.captionsEnabled; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These cases start from the small initial document rather than the full one.
        Json j = JsonReader::parse(initialJson);
        j[c.key] = JsonReader::parse(c.value);
        EXPECT_TRUE(c.holds(EditState::fromJson(j)));
    }
}

// The version is read whatever its value, and an unknown key is not carried into the written
// document.
TEST(EditState, ReadsWhatItMayAndForgetsUnknownKeys) {
    Json j = JsonReader::parse(initialJson);
    j["version"] = 7;
    j["futureKey"] = Json{{"a", 1}};
    j["cursorLayer"] = nullptr;  // null counts as absent
    const EditState s = EditState::fromJson(j);
    EXPECT_EQ(s.version, 7);
    EXPECT_EQ(s.cursorLayer, std::nullopt);
    const std::string written = JsonWriter::encode(s.toJson());
    EXPECT_EQ(written.find("futureKey"), std::string::npos);
    EXPECT_NE(written.find(R"("version":7)"), std::string::npos);
}

// updatedAt takes part in equality like any other field.
TEST(EditState, EqualityCountsUpdatedAt) {
    const EditState a = EditState::initial(5, "2026-03-01T09:30:00Z", std::nullopt, std::nullopt, std::nullopt);
    EditState b = a;
    EXPECT_EQ(a, b);
    b.updatedAt = "2026-03-01T09:30:01Z";
    EXPECT_NE(a, b);
}

// Freeze ranges are merged when they overlap or touch. Within a merged range [start, end) the
// picture holds one frame before its start: for {4,8} and {2,5} at 6 with 30 fps, that is 2 -
// 1/30. At the end itself t passes through. The held time never drops below 0, fps 0 or 1 holds a
// whole second (5 - 1 = 4), and an inverted range holds nothing.
TEST(EditState, ScreenImageTimeHoldsFrozenSpans) {
    struct Case { const char* name; std::vector<TimeRange> freezes; double t; int fps; double expected; };
    const Case cases[] = {
        {"overlapping, inside", {{4, 8}, {2, 5}}, 6, 30, 2 - 1.0 / 30},
        {"overlapping, at the end", {{2, 5}, {4, 8}}, 8, 30, 8},
        {"before", {{2, 5}, {4, 8}}, 1.9, 30, 1.9},
        {"at the start", {{2, 5}}, 2, 30, 2 - 1.0 / 30},
        {"touching ranges merge", {{2, 4}, {4, 6}}, 5, 25, 2 - 1.0 / 25},
        {"from 0, never below 0", {{0, 3}}, 1, 30, 0},
        {"fps 0 holds a whole second", {{5, 7}}, 6, 0, 4},
        {"fps 1 holds a whole second", {{5, 7}}, 6, 1, 4},
        {"inverted range holds nothing", {{7, 5}}, 6, 30, 6},
        {"no freezes", {}, 6, 30, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(withFreezes(c.freezes).screenImageTime(c.t, c.fps), c.expected);
    }
    EditState none = withFreezes({});
    none.screenFreezeRanges.reset();
    // With no freeze list at all, the time passes through.
    EXPECT_EQ(none.screenImageTime(6, 30), 6);
}

// A screen edit over [10, 20) with sourceStart 100 maps 12 to 100 + (12 - 10) = 102. At 20 it no
// longer applies, and microphone edits never move the screen image.
TEST(EditState, ScreenImageTimeFollowsScreenEdits) {
    EditState s = withFreezes({});
    s.trackMediaEdits = {{"S", MediaTrackRole::screen, {10, 20}, 100.0, std::nullopt},
                         {"M", MediaTrackRole::microphone, {10, 20}, 500.0, std::nullopt}};
    EXPECT_DOUBLE_EQ(s.screenImageTime(12, 30), 102);
    EXPECT_DOUBLE_EQ(s.screenImageTime(20, 30), 20);
    EXPECT_DOUBLE_EQ(s.screenImageTime(9.5, 30), 9.5);

    // The later edit covers 12 and, having no sourceStart, gives 12 back.
    s.trackMediaEdits->push_back({"T", MediaTrackRole::screen, {11, 13}, std::nullopt, std::nullopt});
    EXPECT_DOUBLE_EQ(s.screenImageTime(12, 30), 12);   // the later edit decides
    EXPECT_DOUBLE_EQ(s.screenImageTime(14, 30), 104);  // outside it, the earlier one

    // The edit is looked up at the held time, not at t.
    s.screenFreezeRanges = {{21, 25}};
    s.trackMediaEdits = {{"S", MediaTrackRole::screen, {20, 21}, 100.0, std::nullopt}};
    // At 22, the freeze 21 to 25 at 10 fps holds 20.9. That time falls inside the edit 20 to 21
    // and maps to 100 + 0.9 = 100.9.
    EXPECT_DOUBLE_EQ(s.screenImageTime(22, 10), 21 - 0.1 + 80);
}

// Only microphone edits count, over a half-open range: 3 is covered, 6 is not, and NaN never is.
TEST(EditState, HasMicrophoneEdit) {
    EditState s = withFreezes({});
    EXPECT_FALSE(s.hasMicrophoneEdit(4));
    s.trackMediaEdits = {{"C", MediaTrackRole::camera, {3, 6}, std::nullopt, std::nullopt},
                         {"S", MediaTrackRole::screen, {3, 6}, std::nullopt, std::nullopt}};
    EXPECT_FALSE(s.hasMicrophoneEdit(4));
    s.trackMediaEdits->push_back({"M", MediaTrackRole::microphone, {3, 6}, std::nullopt, std::nullopt});
    struct Case { double t; bool covered; };
    const Case cases[] = {{3, true}, {5.99, true}, {6, false}, {2.99, false}, {nan, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(s.hasMicrophoneEdit(c.t), c.covered);
    }
}

}  // namespace
}  // namespace brivel
