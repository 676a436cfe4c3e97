/*
 * Checks the project manifest: the standard constructor, its JSON form and decoding rules.
 * Optional fields are written only when present, keys are sorted, and unknown keys are dropped.
 * Present but empty lists are kept. Whole-number fields are 64-bit and refused by name when out of
 * range. Chunk lookup reads only the first track descriptor of a role.
 */
#include "EditModel/ProjectManifest.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

ProjectManifest decode(const std::string& text) { return ProjectManifest::fromJson(JsonReader::parse(text)); }
std::string encode(const ProjectManifest& m) { return JsonWriter::encode(m.toJson()); }

MediaChunkDescriptor chunk(std::string path, int sequence, MediaChunkState state) {
    // Chunk n spans session n*5 to n*5 + 5 with 5 s of media, so sequence 1 is 5 to 10.
    return MediaChunkDescriptor{std::move(path), sequence, sequence * 5.0, sequence * 5.0 + 5, 5, state};
}

TEST(ProjectManifest, StandardOfABareScreenTake) {
    // With the three flags false and no host times, only createdAt, duration, fps, size, mode, the
    // screen file and version 1 are written; no camera, mic or cursor file appears.
    const ProjectManifest m = ProjectManifest::standard(12.5, 1920, 1080, 30, false, false, false, "2026-03-01T09:30:05Z",
                                                        std::nullopt, std::nullopt, std::nullopt, std::nullopt, {},
                                                        RecordingMode::screen, std::nullopt);
    EXPECT_EQ(encode(m), R"({"createdAt":"2026-03-01T09:30:05Z","durationSeconds":12.5,"fps":30,"height":1080,)"
                         R"("recordingMode":"screen","screenFile":"screen.mp4","version":1,"width":1920})");
    EXPECT_FALSE(m.isCameraOnly());
    EXPECT_EQ(decode(encode(m)), m);
}

TEST(ProjectManifest, StandardOfAFullCameraOnlyTakeWithChunks) {
    // Tracing the golden text, the flags add cameraFile, micFile and cursorFile. The host times go
    // to screen 100.25, camera 100.5, mic 100.75 and session 100. A negative duration and zero
    // size are stored as given.
    ProjectManifest m = ProjectManifest::standard(
        -1, 0, 0, 60, true, true, true, "now", 100.25, 100.5, 100.75, 100, {{"screen-2.mp4", 104.5}},
        RecordingMode::cameraOnly, CameraCanvasFormat::portrait);
    m.mediaTracks = std::vector<MediaTrackDescriptor>{
        {MediaTrackRole::camera, {chunk("camera-0000.mp4", 0, MediaChunkState::sealed)}}};
    m.displayName = "Demo / take";
    const std::string golden =
        R"({"cameraCanvasFormat":"portrait","cameraFile":"camera.mp4","cameraStartHostTime":100.5,)"
        R"("createdAt":"now","cursorFile":"cursor.json","displayName":"Demo \/ take","durationSeconds":-1,"fps":60,)"
        R"("height":0,"mediaTracks":[{"chunks":[{"mediaDuration":5,"relativePath":"camera-0000.mp4","sequence":0,)"
        R"("sessionEnd":5,"sessionStart":0,"state":"sealed"}],"role":"camera"}],"micFile":"mic.m4a",)"
        R"("micStartHostTime":100.75,"recordingMode":"cameraOnly","screenContinuations":[{"file":"screen-2.mp4",)"
        R"("startHostTime":104.5}],"screenFile":"screen.mp4","screenStartHostTime":100.25,)"
        R"("sessionStartHostTime":100,"version":1,"width":0})";
    EXPECT_EQ(encode(m), golden);
    EXPECT_EQ(decode(golden), m);
    EXPECT_TRUE(m.isCameraOnly());
}

TEST(ProjectManifest, ReadingKeepsWhatIsStoredAndDropsUnknownKeys) {
    const std::string base = R"("createdAt":"c","durationSeconds":3,"fps":30,"height":2,"screenFile":"s.mp4","width":4)";
    // Version 7 is kept rather than refused, and a null recordingMode reads as absent.
    const ProjectManifest seven = decode("{" + base + R"(,"version":7,"futureKey":{"a":1},"recordingMode":null,)"
                                                      R"("screenContinuations":[],"mediaTracks":[]})");
    EXPECT_EQ(seven.version, 7);
    EXPECT_EQ(seven.recordingMode, std::nullopt);
    EXPECT_FALSE(seven.isCameraOnly());
    // Present empty lists stay present; the unknown key is gone.
    EXPECT_EQ(encode(seven), "{" + base.substr(0, base.find(R"("screenFile")")) +
                                 R"("mediaTracks":[],"screenContinuations":[],"screenFile":"s.mp4","version":7,"width":4})");
    const ProjectManifest bare = decode("{" + base + R"(,"version":1})");
    EXPECT_EQ(bare.recordingMode, std::nullopt);
    // Absent keys stay nullopt rather than becoming empty values, which is what keeps them out of
    // the encoded text.
    EXPECT_EQ(bare.mediaTracks, std::nullopt);
    EXPECT_EQ(bare.cameraFile, std::nullopt);
}

TEST(ProjectManifest, DecodingRefusals) {
    const std::string base = R"("createdAt":"c","durationSeconds":3,"fps":30,"height":2,"screenFile":"s.mp4","width":4)";
    struct Case { const char* name; std::string document; };
    const Case cases[] = {
        {"unknown recording mode", "{" + base + R"(,"version":1,"recordingMode":"camera"})"},
        {"canvas format in the wrong case", "{" + base + R"(,"version":1,"cameraCanvasFormat":"Square"})"},
        {"missing version", "{" + base + "}"},
        {"fractional version", "{" + base + R"(,"version":1.5})"},
        {"null screen file", R"({"createdAt":"c","durationSeconds":3,"fps":30,"height":2,"screenFile":null,"width":4,"version":1})"},
        {"width as string", R"({"createdAt":"c","durationSeconds":3,"fps":30,"height":2,"screenFile":"s","width":"4","version":1})"},
        {"duration as string", R"({"createdAt":"c","durationSeconds":"3","fps":30,"height":2,"screenFile":"s","width":4,"version":1})"},
        {"createdAt as number", R"({"createdAt":1,"durationSeconds":3,"fps":30,"height":2,"screenFile":"s","width":4,"version":1})"},
        {"camera file as bool", "{" + base + R"(,"version":1,"cameraFile":true})"},
        {"host time as string", "{" + base + R"(,"version":1,"micStartHostTime":"1"})"},
        {"continuation without start", "{" + base + R"(,"version":1,"screenContinuations":[{"file":"a.mp4"}]})"},
        {"continuations as object", "{" + base + R"(,"version":1,"screenContinuations":{}})"},
        {"track with an unknown chunk state",
         "{" + base + R"(,"version":1,"mediaTracks":[{"role":"screen","chunks":[{"relativePath":"a","sequence":0,)"
                      R"("sessionStart":0,"sessionEnd":5,"mediaDuration":5,"state":"done"}]}]})"},
        {"display name as number", "{" + base + R"(,"version":1,"displayName":5})"},
        {"document as array", "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(decode(c.document), JsonDecodingError);
    }
}

TEST(ProjectManifest, CountsAreSixtyFourBitAndOutOfRangeOnesAreRefusedByName) {
    // Beyond 32 bits but within 64: read and written back as they are.
    const std::string big = R"({"createdAt":"c","durationSeconds":3,"fps":4294967326,"height":3000000000,)"
                            R"("mediaTracks":[{"chunks":[{"mediaDuration":5,"relativePath":"a.mp4","sequence":9007199254740993,)"
                            R"("sessionEnd":5,"sessionStart":0,"state":"sealed"}],"role":"screen"}],)"
                            R"("screenFile":"s.mp4","version":4294967297,"width":9223372036854775807})";
    const ProjectManifest m = decode(big);
    EXPECT_EQ(m.version, 4294967297);
    EXPECT_EQ(m.width, 9223372036854775807);
    EXPECT_EQ(m.height, 3000000000);
    EXPECT_EQ(m.fps, 4294967326);
    EXPECT_EQ(m.mediaChunks(MediaTrackRole::screen).at(0).sequence, 9007199254740993);
    EXPECT_EQ(encode(m), big);

    struct Case {
        const char* key;
        std::string document;
    };
    const std::string rest = R"("createdAt":"c","durationSeconds":3,"screenFile":"s.mp4")";
    const Case cases[] = {
        {"width", "{" + rest + R"(,"fps":30,"height":2,"version":1,"width":9223372036854775808})"},
        {"height", "{" + rest + R"(,"fps":30,"height":1e30,"version":1,"width":4})"},
        {"fps", "{" + rest + R"(,"fps":-9.3e18,"height":2,"version":1,"width":4})"},
        {"version", "{" + rest + R"(,"fps":30,"height":2,"version":18446744073709551615,"width":4})"},
        {"sequence", "{" + rest + R"(,"fps":30,"height":2,"version":1,"width":4,"mediaTracks":[{"role":"screen",)"
                                  R"("chunks":[{"relativePath":"a","sequence":1e19,"sessionStart":0,"sessionEnd":5,)"
                                  R"("mediaDuration":5,"state":"sealed"}]}]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        try {
            decode(c.document);
            ADD_FAILURE() << "read";
        } catch (const JsonDecodingError& e) {
            const std::string message = e.what();
            // The message must name the offending key in quotes and include the range phrase, so a
            // user can find which field failed.
            EXPECT_NE(message.find("\"" + std::string(c.key) + "\""), std::string::npos) << message;
            EXPECT_NE(message.find("out of the 64-bit range"), std::string::npos) << message;
        }
    }
}

TEST(ProjectManifest, OnlyTheFirstDescriptorOfARoleCounts) {
    ProjectManifest m = ProjectManifest::standard(10, 1, 1, 30, false, false, false, "c", std::nullopt, std::nullopt,
                                                  std::nullopt, std::nullopt, {}, RecordingMode::screen, std::nullopt);
    // With mediaTracks absent, lookups give an empty list and no chunk timeline.
    EXPECT_EQ(m.mediaChunks(MediaTrackRole::screen), std::vector<MediaChunkDescriptor>{});
    EXPECT_FALSE(m.hasChunkTimeline(MediaTrackRole::screen));

    const MediaChunkDescriptor late = chunk("screen-0001.mp4", 1, MediaChunkState::sealed);
    const std::vector<MediaChunkDescriptor> discardedAndOpen = {chunk("mic-1.m4a", 1, MediaChunkState::discarded),
                                                                chunk("mic-0.m4a", 0, MediaChunkState::open)};
    m.mediaTracks = std::vector<MediaTrackDescriptor>{
        {MediaTrackRole::screen, {}},
        {MediaTrackRole::microphone, discardedAndOpen},
        {MediaTrackRole::screen, {late}},
    };
    struct Case { MediaTrackRole role; std::vector<MediaChunkDescriptor> chunks; };
    const Case cases[] = {
        {MediaTrackRole::screen, {}},                   // first screen descriptor is empty; the later one is ignored
        {MediaTrackRole::microphone, discardedAndOpen},  // every state, stored order
        {MediaTrackRole::camera, {}},
        {MediaTrackRole::systemAudio, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.role)));
        EXPECT_EQ(m.mediaChunks(c.role), c.chunks);
        EXPECT_EQ(m.hasChunkTimeline(c.role), !c.chunks.empty());
    }
}

TEST(ProjectManifest, EnumerationsListTheirCasesInOrder) {
    // The arrays fix the declared order of the cases, and raw texts match case-exactly
    // ("cameraonly" is refused).
    EXPECT_EQ(allRecordingModes, (std::array{RecordingMode::screen, RecordingMode::cameraOnly}));
    EXPECT_EQ(allCameraCanvasFormats,
              (std::array{CameraCanvasFormat::landscape, CameraCanvasFormat::portrait, CameraCanvasFormat::square}));
    EXPECT_EQ(rawValue(RecordingMode::cameraOnly), "cameraOnly");
    EXPECT_EQ(fromRawValue<RecordingMode>("cameraonly"), std::nullopt);
    EXPECT_EQ(fromRawValue<CameraCanvasFormat>("square"), CameraCanvasFormat::square);
}

}  // namespace
}  // namespace brivel
