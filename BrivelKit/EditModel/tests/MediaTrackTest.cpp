/*
 * Checks the media track and chunk descriptors: their role and state enumerations, their JSON form
 * and what decoding refuses. Raw texts must match exactly, and encoding writes keys in sorted
 * order. Chunks keep their stored order, and unknown keys are dropped. Chunk values are loaded
 * without range checks, while missing keys or wrong types throw JsonDecodingError. The effective
 * end of a chunk is the earlier of its session end and its start plus media length.
 */
#include "EditModel/MediaTrackDescriptor.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

TEST(MediaTrack, EnumerationsAcceptExactlyTheirRawTexts) {
    EXPECT_EQ(allMediaTrackRoles, (std::array{MediaTrackRole::screen, MediaTrackRole::camera,
                                              MediaTrackRole::microphone, MediaTrackRole::systemAudio}));
    // Each role survives rawValue then fromRawValue, so the two mappings are exact inverses over
    // every listed case.
    for (MediaTrackRole role : allMediaTrackRoles) EXPECT_EQ(fromRawValue<MediaTrackRole>(rawValue(role)), role);
    EXPECT_EQ(rawValue(MediaTrackRole::systemAudio), "systemAudio");
    // Matching is case- and spelling-exact: a different capital, an underscore form or an empty
    // string all give nullopt rather than a closest match.
    EXPECT_EQ(fromRawValue<MediaTrackRole>("Screen"), std::nullopt);
    EXPECT_EQ(fromRawValue<MediaTrackRole>("system_audio"), std::nullopt);
    EXPECT_EQ(fromRawValue<MediaChunkState>("sealed"), MediaChunkState::sealed);
    EXPECT_EQ(fromRawValue<MediaChunkState>("Sealed"), std::nullopt);
    EXPECT_EQ(fromRawValue<MediaChunkState>(""), std::nullopt);
}

TEST(MediaTrack, GoldenTrackRoundTrips) {
    const MediaTrackDescriptor track{
        MediaTrackRole::systemAudio,
        {{"takes/0a1b/system-0003.m4a", 3, 15, 20.25, 5.5, MediaChunkState::sealed},
         {"system-0000.m4a", 0, 0, 5, 4.5, MediaChunkState::discarded}}};
    // The golden text shows the writer's rules: keys sorted alphabetically, "/" escaped as "\/",
    // whole numbers printed without a fraction (15, not 15.0).
    const char* golden =
        R"({"chunks":[{"mediaDuration":5.5,"relativePath":"takes\/0a1b\/system-0003.m4a","sequence":3,)"
        R"("sessionEnd":20.25,"sessionStart":15,"state":"sealed"},{"mediaDuration":4.5,)"
        R"("relativePath":"system-0000.m4a","sequence":0,"sessionEnd":5,"sessionStart":0,"state":"discarded"}],)"
        R"("role":"systemAudio"})";
    EXPECT_EQ(JsonWriter::encode(track.toJson()), golden);
    // The chunk with sequence 3 stays ahead of sequence 0 after decoding, so neither direction
    // sorts chunks.
    EXPECT_EQ(MediaTrackDescriptor::fromJson(JsonReader::parse(golden)), track);  // stored order kept

    // An empty chunk list decodes and re-encodes as "chunks":[] rather than being omitted.
    const MediaTrackDescriptor empty = MediaTrackDescriptor::fromJson(JsonReader::parse(R"({"role":"camera","chunks":[]})"));
    EXPECT_EQ(empty, (MediaTrackDescriptor{MediaTrackRole::camera, {}}));
    EXPECT_EQ(JsonWriter::encode(empty.toJson()), R"({"chunks":[],"role":"camera"})");
}

TEST(MediaTrack, OddValuesLoadUncheckedAndUnknownKeysAreDropped) {
    // The session end is before the start and the duration is negative, yet decoding accepts both,
    // and the extra key "x" is absent from the re-encoded text.
    const MediaChunkDescriptor inverted = MediaChunkDescriptor::fromJson(JsonReader::parse(
        R"({"relativePath":"a.mp4","sequence":7,"sessionStart":8,"sessionEnd":3,"mediaDuration":-1,"state":"open","x":1})"));
    EXPECT_EQ(inverted, (MediaChunkDescriptor{"a.mp4", 7, 8, 3, -1, MediaChunkState::open}));
    EXPECT_EQ(JsonWriter::encode(inverted.toJson()),
              R"({"mediaDuration":-1,"relativePath":"a.mp4","sequence":7,"sessionEnd":3,"sessionStart":8,"state":"open"})");
}

TEST(MediaTrack, EffectiveEndIsTheShorterOfMediaAndSpan) {
    struct Case { double sessionEnd; double mediaDuration; double effectiveEnd; };
    // With session start 3, effective end is min(3 + media, sessionEnd): 3 + 4.5 = 7.5, while 3 +
    // 6 = 9 and 3 + 5 = 8 both give 8.
    const Case cases[] = {{8, 4.5, 7.5}, {8, 6, 8}, {8, 5, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mediaDuration);
        EXPECT_EQ((MediaChunkDescriptor{"c.mp4", 0, 3, c.sessionEnd, c.mediaDuration, MediaChunkState::sealed}).effectiveEnd(),
                  c.effectiveEnd);
    }
}

TEST(MediaTrack, DecodingRefusals) {
    // The shared fragment lacks mediaDuration and state so each case appends its own, leaving
    // exactly one defect per document.
    const char* chunk = R"("relativePath":"c.mp4","sequence":0,"sessionStart":0,"sessionEnd":5)";
    struct Case { const char* name; std::string document; };
    const Case cases[] = {
        {"state in the wrong case", std::string(R"({"role":"screen","chunks":[{)") + chunk + R"(,"mediaDuration":5,"state":"Sealed"}]})"},
        {"chunk without mediaDuration", std::string(R"({"role":"screen","chunks":[{)") + chunk + R"(,"state":"sealed"}]})"},
        {"fractional sequence",
         R"({"role":"screen","chunks":[{"relativePath":"c","sequence":0.5,"sessionStart":0,"sessionEnd":5,"mediaDuration":5,"state":"open"}]})"},
        {"path as number",
         R"({"role":"screen","chunks":[{"relativePath":1,"sequence":0,"sessionStart":0,"sessionEnd":5,"mediaDuration":5,"state":"open"}]})"},
        {"time as string",
         R"({"role":"screen","chunks":[{"relativePath":"c","sequence":0,"sessionStart":"0","sessionEnd":5,"mediaDuration":5,"state":"open"}]})"},
        {"unknown role", R"({"role":"webcam","chunks":[]})"},
        {"missing chunks", R"({"role":"screen"})"},
        {"null chunks", R"({"role":"screen","chunks":null})"},
        {"chunks as object", R"({"role":"screen","chunks":{}})"},
        {"track as array", R"([])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case must throw JsonDecodingError; a null, missing or wrongly typed chunks value
        // is an error, not an empty track.
        EXPECT_THROW(MediaTrackDescriptor::fromJson(JsonReader::parse(c.document)), JsonDecodingError);
    }
}

}  // namespace
}  // namespace brivel
