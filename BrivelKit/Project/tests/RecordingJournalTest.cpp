/*
 * Checks how RecordingJournal is built for a new take and how it converts to and from JSON through
 * JsonWriter and JsonReader. The encode and decode helpers wrap toJson and fromJson so each case
 * can compare exact text or a round trip. Cases cover the first journal's chunk list for each
 * track choice, reading sparse or newer journals, round trips of every journal and chunk
 * lifecycle, strict rejection of malformed fields, and refusal to write non-finite numbers.
 */
#include "Project/RecordingJournal.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

std::string encode(const RecordingJournal& journal) { return JsonWriter::encode(journal.toJson()); }
RecordingJournal decode(const std::string& text) { return RecordingJournal::fromJson(JsonReader::parse(text)); }

TEST(RecordingJournal, FirstJournalOfATakeEncodesExactly) {
    const RecordingJournal journal =
        RecordingJournal::initial({1920, 1080}, 30, /*hasCamera*/ true, /*hasMic*/ true, /*hasSystemAudio*/ true,
                                  RecordingMode::screen, std::nullopt, "6F1C2A3B-0000-4000-8000-00000000ABCD",
                                  "2026-03-01T09:30:00Z");
    // Keys come out in alphabetical order at every level, and absent optionals such as the canvas
    // format and host times are left out rather than written as null. Chunks are listed screen,
    // system audio, camera, microphone, each at sequence 0 and open.
    EXPECT_EQ(encode(journal),
              R"({"chunks":[)"
              R"({"file":"screen.mp4","lifecycle":"open","sequence":0,"track":"screen"},)"
              R"({"file":"system-audio.m4a","lifecycle":"open","sequence":0,"track":"systemAudio"},)"
              R"({"file":"camera.mp4","lifecycle":"open","sequence":0,"track":"camera"},)"
              R"({"file":"mic.m4a","lifecycle":"open","sequence":0,"track":"microphone"}],)"
              R"("createdAt":"2026-03-01T09:30:00Z","fps":30,"height":1080,"lifecycle":"recording",)"
              R"("recordingMode":"screen","sessionID":"6F1C2A3B-0000-4000-8000-00000000ABCD",)"
              R"("updatedAt":"2026-03-01T09:30:00Z","version":1,"width":1920})");
    // Decoding the exact text gives back an equal journal.
    EXPECT_EQ(decode(encode(journal)), journal);
}

TEST(RecordingJournal, FirstJournalListsOnlyTheTracksOfTheTake) {
    struct Case {
        const char* name;
        bool camera, mic, systemAudio;
        RecordingMode mode;
        std::optional<CameraCanvasFormat> canvas;
        std::vector<std::string> files;
    };
    // The file lists show that screen.mp4 is always present, even in camera-only mode, while
    // system audio, camera and microphone appear only when their flag is set.
    const Case cases[] = {
        {"screen without camera and microphone", false, false, true, RecordingMode::screen, std::nullopt,
         {"screen.mp4", "system-audio.m4a"}},
        {"camera-only with microphone", false, true, false, RecordingMode::cameraOnly, CameraCanvasFormat::portrait,
         {"screen.mp4", "mic.m4a"}},
        {"screen with camera only", true, false, true, RecordingMode::screen, std::nullopt,
         {"screen.mp4", "system-audio.m4a", "camera.mp4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RecordingJournal j = RecordingJournal::initial({1280, 720}, 30, c.camera, c.mic, c.systemAudio, c.mode,
                                                             c.canvas, "ID", "2026-03-01T09:30:00Z");
        std::vector<std::string> files;
        for (const TrackChunk& chunk : j.chunks) {
            files.push_back(chunk.file);
            EXPECT_EQ(chunk.sequence, 0);
            EXPECT_EQ(chunk.lifecycle, TrackChunkLifecycle::open);
            // A fresh chunk has no session times or byte count yet.
            EXPECT_FALSE(chunk.sessionStartSeconds || chunk.sessionEndSeconds || chunk.byteCount);
        }
        EXPECT_EQ(files, c.files);
        // A new journal is created and updated at the same instant.
        EXPECT_EQ(j.createdAt, j.updatedAt);
        EXPECT_EQ(j.cameraCanvasFormat, c.canvas);
        EXPECT_EQ(j.recordingMode, c.mode);
        // No duration or host-time anchors exist until recording reports them.
        EXPECT_FALSE(j.durationSeconds || j.sessionStartHostTime || j.screenStartHostTime || j.cameraStartHostTime ||
                     j.micStartHostTime);
    }
}

TEST(RecordingJournal, ReadsOlderAndSparseJournals) {
    // No sessionID, no mode, no anchors, no duration, nulls, a newer version, an unknown key.
    const std::string sparse =
        R"({"version":2,"lifecycle":"finalizing","createdAt":"2025-01-01T00:00:00Z","updatedAt":"2025-01-01T00:00:09Z",)"
        R"("width":1280,"height":720,"fps":30,"durationSeconds":null,"future":{"x":1},)"
        R"("chunks":[{"track":"microphone","file":"mic.m4a","sequence":0,"lifecycle":"finalized",)"
        R"("sessionStartSeconds":0,"sessionEndSeconds":5.25,"byteCount":81234,"extra":true}]})";
    const RecordingJournal j = decode(sparse);
    EXPECT_EQ(j.version, 2);
    // A journal without sessionID gets one built from createdAt with a legacy- prefix, and it is
    // kept on write.
    EXPECT_EQ(j.sessionID, "legacy-2025-01-01T00:00:00Z");
    EXPECT_EQ(j.lifecycle, ProjectLifecycle::finalizing);
    // A null durationSeconds reads as absent, the same as a missing key.
    EXPECT_FALSE(j.durationSeconds || j.recordingMode || j.cameraCanvasFormat || j.sessionStartHostTime);
    ASSERT_EQ(j.chunks.size(), 1u);
    // The chunk's extra key is ignored, and the media duration stays empty because the text has
    // none.
    EXPECT_EQ(j.chunks[0], (TrackChunk{RecordingTrack::microphone, "mic.m4a", 0, TrackChunkLifecycle::finalized, 0.0,
                                       5.25, 81234, std::nullopt}));  // no media duration kept
    // Written back with the legacy identity, without nulls and without the unknown keys.
    EXPECT_EQ(encode(j),
              R"({"chunks":[{"byteCount":81234,"file":"mic.m4a","lifecycle":"finalized","sequence":0,)"
              R"("sessionEndSeconds":5.25,"sessionStartSeconds":0,"track":"microphone"}],)"
              R"("createdAt":"2025-01-01T00:00:00Z","fps":30,"height":720,"lifecycle":"finalizing",)"
              R"("sessionID":"legacy-2025-01-01T00:00:00Z","updatedAt":"2025-01-01T00:00:09Z","version":2,"width":1280})");
}

TEST(RecordingJournal, EveryLifecycleRoundTrips) {
    RecordingJournal j = RecordingJournal::initial({2, 2}, 1, false, false, false, RecordingMode::cameraOnly,
                                                   CameraCanvasFormat::square, "S", "2026-01-01T00:00:00Z");
    // Setting every optional field makes each round trip below cover them too.
    j.durationSeconds = 12.5;
    j.sessionStartHostTime = 1000.25;
    j.screenStartHostTime = 1000.125;
    j.cameraStartHostTime = 1000.5;
    j.micStartHostTime = 999.75;
    j.chunks[0].mediaDurationSeconds = 4.966666666666667;  // a sealed file's measure, to the last digit
    // All six journal lifecycles times all three chunk lifecycles give 18 round trips, each
    // printing the encoded text on failure.
    for (ProjectLifecycle lifecycle : {ProjectLifecycle::recording, ProjectLifecycle::paused, ProjectLifecycle::finalizing,
                                       ProjectLifecycle::finalized, ProjectLifecycle::failed, ProjectLifecycle::recovered}) {
        j.lifecycle = lifecycle;
        for (TrackChunkLifecycle chunk :
             {TrackChunkLifecycle::open, TrackChunkLifecycle::finalized, TrackChunkLifecycle::failed}) {
            j.chunks[0].lifecycle = chunk;
            EXPECT_EQ(decode(encode(j)), j) << encode(j);
        }
    }
}

TEST(RecordingJournal, AnyMalformedPartFailsTheWholeJournal) {
    // The chunk has its own lifecycle key, and the journal's is "recording", so searching for
    // "lifecycle":"open" hits only the chunk.
    const std::string chunk = R"({"track":"screen","file":"screen.mp4","sequence":0,"lifecycle":"open"})";
    // Builds a valid journal and replaces the first occurrence of replaceFrom with replaceTo; the
    // EXPECT_NE flags a case whose pattern is not in the text.
    const auto journal = [&](const std::string& replaceFrom, const std::string& replaceTo) {
        std::string text = R"({"version":1,"sessionID":"S","lifecycle":"recording","createdAt":"c","updatedAt":"u",)"
                           R"("width":1280,"height":720,"fps":30,"recordingMode":"screen","chunks":[)" +
                           chunk + "]}";
        const auto at = text.find(replaceFrom);
        EXPECT_NE(at, std::string::npos) << replaceFrom;
        return text.replace(at, replaceFrom.size(), replaceTo);
    };
    // With an empty pattern, find returns 0 and nothing is replaced, so this proves the untouched
    // text decodes and each failure below comes from its one change.
    EXPECT_NO_THROW(decode(journal("", "")));
    struct Case { const char* name; const char* from; const char* to; };
    // Enum values match case-sensitively, required keys may be neither missing nor null, fps and
    // version must be integers, and byteCount must be a number. The last case keeps the JSON well
    // formed but moves the array under another key, leaving chunks a string.
    const Case cases[] = {
        {"chunk lifecycle \"sealed\"", R"("lifecycle":"open")", R"("lifecycle":"sealed")"},
        {"unknown journal lifecycle", R"("lifecycle":"recording")", R"("lifecycle":"Recording")"},
        {"unknown track", R"("track":"screen")", R"("track":"mic")"},
        {"unknown recording mode", R"("recordingMode":"screen")", R"("recordingMode":"camera")"},
        {"missing width", R"("width":1280,)", ""},
        {"missing createdAt", R"("createdAt":"c",)", ""},
        {"missing chunks", R"(,"chunks":[)", R"(,"other":[)"},
        {"null updatedAt", R"("updatedAt":"u")", R"("updatedAt":null)"},
        {"fractional fps", R"("fps":30)", R"("fps":29.97)"},
        {"version as text", R"("version":1)", R"("version":"1")"},
        {"chunk without sequence", R"("sequence":0,)", ""},
        {"byteCount as text", R"("lifecycle":"open")", R"("lifecycle":"open","byteCount":"12")"},
        {"chunks not an array", R"("chunks":[)", R"("chunks":"none","x":[)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = journal(c.from, c.to);
        // Any one bad field throws JsonDecodingError for the whole journal, not just a skipped
        // chunk.
        EXPECT_THROW(decode(text), JsonDecodingError) << text;
    }
}

TEST(RecordingJournal, NonFiniteNumbersCannotBeWritten) {
    // With only system audio on, chunks are screen then system audio, so chunks[1] is the
    // system-audio chunk.
    RecordingJournal j = RecordingJournal::initial({2, 2}, 1, false, false, true, RecordingMode::screen, std::nullopt,
                                                   "S", "2026-01-01T00:00:00Z");
    j.chunks[1].sessionEndSeconds = std::numeric_limits<double>::infinity();
    // Encoding throws rather than writing an infinite end time.
    EXPECT_THROW(encode(j), JsonEncodingError);
}

}  // namespace
}  // namespace brivel
