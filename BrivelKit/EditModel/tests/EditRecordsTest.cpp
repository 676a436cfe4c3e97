/*
 * Covers the small records an edit is made of: EditSegment, ZoomRegion, TimeRange, AudioMixState
 * and CursorLayer. Each is checked against an exact JSON form with alphabetically ordered keys and
 * decoded back to an equal value. Each is also refused with JsonDecodingError when a required key
 * is missing or has the wrong type. EditSegment clamps its speed in the constructor and again when
 * computing its edited duration, and AudioMixState::effective fills in and clamps gains.
 */
#include "EditModel/AudioMixState.h"
#include "EditModel/CursorLayer.h"
#include "EditModel/EditSegment.h"
#include "EditModel/TimeRange.h"
#include "EditModel/ZoomRegion.h"

#include <gtest/gtest.h>

#include <limits>

namespace brivel {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(EditSegment, ConstructorClampsSpeed) {
    struct Case { double given; double stored; };
    // Speed is kept within 0.25 to 4, and any non-finite speed becomes 1.
    const Case cases[] = {{10, 4}, {4, 4}, {0.1, 0.25}, {0, 0.25}, {-3, 0.25}, {inf, 1}, {-inf, 1}, {nan, 1}, {1.5, 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(EditSegment("s", 0, 1, c.given, false).speed, c.stored);
    }
}

// Edited duration is the span divided by the clamped speed: (8 - 2) / 2 = 3. A speed of 0.1 is
// clamped to 0.25, giving 6 / 0.25 = 24. A reversed span gives -6 rather than 0.
TEST(EditSegment, EditedDurationClampsAgainAndIsNotFloored) {
    EditSegment s("s", 2, 8, 2, false);
    EXPECT_EQ(s.editedDuration(), 3);
    s.speed = 0.1;  // assigned directly, bypassing the constructor
    EXPECT_EQ(s.editedDuration(), 24);
    EXPECT_EQ(EditSegment("s", 8, 2, 1, false).editedDuration(), -6);
}

// Missing or null speed and muted default to 1 and false, and a speed of 8 is clamped to 4 on
// load. The writer escapes the slash in the id.
TEST(EditSegment, JsonDefaultsClampAndGoldenForm) {
    const EditSegment bare = EditSegment::fromJson(JsonReader::parse(R"({"id":"a","start":1,"end":2.5})"));
    EXPECT_EQ(bare, EditSegment("a", 1, 2.5, 1, false));
    const EditSegment fast =
        EditSegment::fromJson(JsonReader::parse(R"({"id":"b/c","start":0,"end":4,"speed":8,"muted":true})"));
    EXPECT_EQ(fast.speed, 4);
    EXPECT_EQ(JsonWriter::encode(fast.toJson()), R"({"end":4,"id":"b\/c","muted":true,"speed":4,"start":0})");
    EXPECT_EQ(EditSegment::fromJson(JsonReader::parse(R"({"id":"a","start":0,"end":1,"speed":null,"muted":null})")),
              EditSegment("a", 0, 1, 1, false));
}

TEST(EditRecords, GoldenRoundTrips) {
    const ZoomRegion zoom{"z1", 1.5, 4, 2, 25.5, 70, 0.3, 0.4};
    const char* zoomJson = R"({"easeIn":0.3,"easeOut":0.4,"endTime":4,"id":"z1","startTime":1.5,"x":25.5,"y":70,"zoom":2})";
    EXPECT_EQ(JsonWriter::encode(zoom.toJson()), zoomJson);
    EXPECT_EQ(ZoomRegion::fromJson(JsonReader::parse(zoomJson)), zoom);

    // TimeRange neither swaps nor refuses a start that lies after the end.
    const TimeRange backwards{5, 2};  // stored as given
    EXPECT_EQ(JsonWriter::encode(backwards.toJson()), R"({"end":2,"start":5})");
    EXPECT_EQ(TimeRange::fromJson(JsonReader::parse(R"({"end":2,"start":5})")), backwards);

    const AudioMixState mix{0.5, 1.25, true, false};
    const char* mixJson = R"({"microphoneGain":1.25,"microphoneMuted":false,"systemGain":0.5,"systemMuted":true})";
    EXPECT_EQ(JsonWriter::encode(mix.toJson()), mixJson);
    EXPECT_EQ(AudioMixState::fromJson(JsonReader::parse(mixJson)), mix);

    const CursorLayer cursor{false, 1.5, false, true};
    const char* cursorJson = R"({"autoZoomOnClicks":true,"clickHighlight":false,"enabled":false,"size":1.5})";
    EXPECT_EQ(JsonWriter::encode(cursor.toJson()), cursorJson);
    EXPECT_EQ(CursorLayer::fromJson(JsonReader::parse(cursorJson)), cursor);
}

// Each decoder refuses its record outright, including a record given as an array.
TEST(EditRecords, DecodingRefusals) {
    struct Case { const char* name; std::function<void(const Json&)> decode; const char* document; };
    const Case cases[] = {
        {"segment without id", [](const Json& j) { EditSegment::fromJson(j); }, R"({"start":0,"end":1})"},
        {"segment with string start", [](const Json& j) { EditSegment::fromJson(j); }, R"({"id":"a","start":"0","end":1})"},
        {"segment with numeric muted", [](const Json& j) { EditSegment::fromJson(j); }, R"({"id":"a","start":0,"end":1,"muted":0})"},
        {"zoom without easeOut", [](const Json& j) { ZoomRegion::fromJson(j); },
         R"({"id":"z","startTime":0,"endTime":1,"zoom":2,"x":1,"y":1,"easeIn":0})"},
        {"range without end", [](const Json& j) { TimeRange::fromJson(j); }, R"({"start":0})"},
        {"mix without microphoneMuted", [](const Json& j) { AudioMixState::fromJson(j); },
         R"({"systemGain":1,"microphoneGain":1,"systemMuted":false})"},
        {"cursor with string size", [](const Json& j) { CursorLayer::fromJson(j); }, R"({"size":"big"})"},
        {"record that is an array", [](const Json& j) { TimeRange::fromJson(j); }, R"([0,1])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.decode(JsonReader::parse(c.document)), JsonDecodingError);
    }
}

TEST(CursorLayer, EmptyObjectGivesDefaults) {
    EXPECT_EQ(CursorLayer::fromJson(Json::object()), (CursorLayer{true, 1, true, false}));
    // Decoding keeps size 9 as written.
    EXPECT_EQ(CursorLayer::fromJson(JsonReader::parse(R"({"size":9})")).size, 9);  // not clamped here
}

// Gains are clamped to 0 to 2, and a non-finite gain becomes 1. Mute flags pass through, and an
// absent mix gives unity gains, unmuted.
TEST(AudioMixState, Effective) {
    EXPECT_EQ(AudioMixState::effective(std::nullopt), (AudioMixState{1, 1, false, false}));
    EXPECT_EQ(AudioMixState::effective(AudioMixState{3, -1, true, true}), (AudioMixState{2, 0, true, true}));
    EXPECT_EQ(AudioMixState::effective(AudioMixState{nan, 0.7, false, true}), (AudioMixState{1, 0.7, false, true}));
    EXPECT_EQ(AudioMixState::effective(AudioMixState{-inf, inf, false, false}), (AudioMixState{1, 1, false, false}));
}

}  // namespace
}  // namespace brivel
