/*
 * Drives RecoveryCoordinator::scan over a folder of unfinished recording packages built from real
 * ffmpeg-made media, then checks what it wrote: the manifest's chunk timelines, the edit state,
 * the journal's lifecycle, the diagnostics and the log lines. The package helper writes the
 * start-of-take documents through ProjectStore::beginRecording and copies a media file for each
 * chunk that is not open, so each case breaks only the files it is about. Recovery lays the
 * timeline out from the screen chunks and cuts the other tracks to it. Packages that must be left
 * alone, or that yield nothing, are checked by byte snapshot to stay unchanged.
 */
#include "Project/RecoveryCoordinator.h"

#include "PackageSnapshot.h"
#include "TestSupport.h"

#include "EditModel/TrackTimeResolver.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace brivel {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;
using testing::runFfmpeg;
using testing::snapshotOf;
using testing::writeWholeFile;

// The journal's creation time; recovery is expected to keep it as the manifest's createdAt and the
// edit state's updatedAt.
const std::string createdAt = "2026-12-12T03:00:00Z";
// Returned by the coordinator's clock, so only the recovered journal's updatedAt carries it.
const std::string recoveredAt = "2026-12-12T04:00:00Z";

// Builds one journal entry. An open chunk never carries an end, whatever `end` says, so callers
// may pass any value there.
TrackChunk chunk(RecordingTrack track, std::string file, int sequence, std::optional<double> start,
                 std::optional<double> end, TrackChunkLifecycle lifecycle = TrackChunkLifecycle::finalized) {
    TrackChunk c;
    c.track = track;
    c.file = std::move(file);
    c.sequence = sequence;
    c.lifecycle = lifecycle;
    c.sessionStartSeconds = start;
    c.sessionEndSeconds = lifecycle == TrackChunkLifecycle::open ? std::nullopt : end;
    return c;
}

// Sequence 0 is screen.mp4 and later ones are screen-chunk-NNNN.mp4; 3 gives
// screen-chunk-0003.mp4.
TrackChunk screenChunk(int sequence, double start, double end,
                       TrackChunkLifecycle lifecycle = TrackChunkLifecycle::finalized) {
    char name[64];
    if (sequence == 0) std::snprintf(name, sizeof name, "screen.mp4");
    else std::snprintf(name, sizeof name, "screen-chunk-%04d.mp4", sequence);
    return chunk(RecordingTrack::screen, name, sequence, start, end, lifecycle);
}

// Real media made once: five seconds of video and of audio, and a 3-second video.
class RecoveryCoordinatorTest : public testing::SharedMediaTest {
protected:
    // Runs once per suite; each package copies these three files instead of encoding media again.
    // testsrc at 5 fps gives the videos and sine gives the AAC audio.
    static void SetUpTestSuite() {
        SharedMediaTest::SetUpTestSuite();
        ASSERT_TRUE(runFfmpeg("-f lavfi -i testsrc=size=64x36:rate=5 -t 5 -c:v libx264 -pix_fmt yuv420p",
                              *media / "video-5s.mp4"));
        ASSERT_TRUE(runFfmpeg("-f lavfi -i testsrc=size=64x36:rate=5 -t 3 -c:v libx264 -pix_fmt yuv420p",
                              *media / "video-3s.mp4"));
        ASSERT_TRUE(runFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000 -t 5 -c:a aac", *media / "audio-5s.m4a"));
    }

    // An unfinished package: the documents a take writes at its start, the journal
    // with `chunks`, and a real media file for every chunk that is not open
    // (3-second video where `shortFiles` names it).
    fs::path package(const std::string& name, std::vector<TrackChunk> chunks,
                     const std::vector<std::string>& shortFiles = {},
                     ProjectLifecycle lifecycle = ProjectLifecycle::recording) {
        // The journal records all four tracks in screen mode, then its chunk list is replaced by
        // `chunks` and its lifecycle by `lifecycle`.
        const fs::path dir = scratch / name;
        RecordingJournal journal = RecordingJournal::initial({640, 360}, 30, true, true, true, RecordingMode::screen,
                                                             std::nullopt, "7A2C1E9F-0000-4000-8000-000000000001",
                                                             createdAt);
        journal.lifecycle = lifecycle;
        journal.chunks = std::move(chunks);
        // Writes the start-of-take documents and the journal before any media is copied.
        store.beginRecording(dir, journal, std::nullopt, std::nullopt, std::nullopt);
        for (const TrackChunk& c : journal.chunks) {
            // Names that are empty, absolute or contain .. get no copied file, so every copy stays
            // inside the package folder.
            if (c.lifecycle == TrackChunkLifecycle::open || c.file.empty() || c.file.front() == '/' ||
                c.file.find("..") != std::string::npos)
                continue;
            // .mp4 names get video, the 3-second one when listed in shortFiles; every other name
            // gets the 5-second audio.
            const bool video = c.file.ends_with(".mp4");
            const bool isShort = std::find(shortFiles.begin(), shortFiles.end(), c.file) != shortFiles.end();
            fs::copy_file(*media / (video ? (isShort ? "video-3s.mp4" : "video-5s.mp4") : "audio-5s.m4a"),
                          dir / c.file, fs::copy_options::overwrite_existing);
        }
        return dir;
    }

    // Load, change, save: lets a case set fields such as host times after the package exists.
    void setJournal(const fs::path& dir, const std::function<void(RecordingJournal&)>& change) {
        RecordingJournal journal = store.loadRecordingJournal(dir);
        change(journal);
        store.updateRecordingJournal(journal, dir);
    }

    // A new coordinator for each scan, with the given duration probe (empty by default), a clock
    // fixed at recoveredAt, and a log sink that appends each line to logLines while holding
    // logMutex.
    RecoveryCoordinator coordinator(RecoveryCoordinator::DurationProbe probe = {}) {
        return RecoveryCoordinator(
            store, std::move(probe), [] { return recoveredAt; },
            [this](std::string_view line) {
                std::lock_guard guard(logMutex);
                logLines.emplace_back(line);
            });
    }

    // Reads the manifest from disk, so it shows what recovery wrote rather than anything in
    // memory.
    std::vector<MediaChunkDescriptor> chunksOf(const fs::path& dir, MediaTrackRole role) {
        return store.loadManifest(dir).mediaChunks(role);
    }

    ScratchFolder scratch;
    ProjectStore store;
    std::mutex logMutex;
    std::vector<std::string> logLines;
};

using Kind = RecoveryDiagnosticKind;

TEST_F(RecoveryCoordinatorTest, RebuildsAnInterruptedTakeOnceWithEveryDocumentReadable) {
    // Two sealed chunks of 0–5 and 5–10 on all four tracks, plus an open third screen chunk whose
    // file was never copied.
    const fs::path dir = package(
        "20261212-030000-7a2c1e9f.brivelproj",
        {screenChunk(0, 0, 5), chunk(RecordingTrack::systemAudio, "system-audio.m4a", 0, 0, 5),
         chunk(RecordingTrack::camera, "camera.mp4", 0, 0, 5), chunk(RecordingTrack::microphone, "mic.m4a", 0, 0, 5),
         screenChunk(1, 5, 10), chunk(RecordingTrack::systemAudio, "system-audio-chunk-0001.m4a", 1, 5, 10),
         chunk(RecordingTrack::camera, "camera-chunk-0001.mp4", 1, 5, 10),
         chunk(RecordingTrack::microphone, "mic-chunk-0001.m4a", 1, 5, 10),
         screenChunk(2, 10, 0, TrackChunkLifecycle::open)});
    // The camera started 0.4 s after the session, so every camera chunk is placed 0.4 s later than
    // its journal times.
    setJournal(dir, [](RecordingJournal& j) {
        j.sessionStartHostTime = 100;
        j.screenStartHostTime = 100;
        j.cameraStartHostTime = 100.4;  // the camera began 0.4 s into the session
    });
    // A media file that no journal entry names: reported as orphan media and left where it is.
    fs::copy_file(*media / "video-5s.mp4", dir / "camera-chunk-0007.mp4");  // named by no journal entry

    const RecoveryScanResult result = coordinator().scan(scratch.path());
    EXPECT_EQ(result.recovered, std::vector<fs::path>{dir});
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnostics[0],
              (RecoveryDiagnostic{dir, Kind::orphanMedia, "Unreferenced media was left untouched: camera-chunk-0007.mp4"}));

    const ProjectManifest manifest = store.loadManifest(dir);
    // The tolerance allows for the length measured from the real media files.
    EXPECT_NEAR(manifest.durationSeconds, 10, 1e-3);
    EXPECT_EQ(manifest.screenFile, "screen.mp4");
    EXPECT_EQ(manifest.cameraFile, "camera.mp4");
    EXPECT_EQ(manifest.micFile, "mic.m4a");
    EXPECT_EQ(manifest.cursorFile, "cursor.json");
    EXPECT_EQ(manifest.createdAt, createdAt);
    EXPECT_FALSE(manifest.sessionStartHostTime.has_value());
    ASSERT_TRUE(manifest.mediaTracks.has_value());
    ASSERT_EQ(manifest.mediaTracks->size(), 4u);
    const std::vector<MediaChunkDescriptor> camera = chunksOf(dir, MediaTrackRole::camera);
    ASSERT_EQ(camera.size(), 2u);
    // Camera chunk 0, recorded 0–5, sits at 0.4–5.4.
    EXPECT_NEAR(camera[0].sessionStart, 0.4, 1e-9);
    EXPECT_NEAR(camera[0].sessionEnd, 5.4, 1e-9);
    // Placed at [5.4, 10.4], the camera's second chunk runs past the screen: it is cut there.
    EXPECT_NEAR(camera[1].sessionEnd, manifest.durationSeconds, 1e-9);
    // Chunk 1 would run 5.4–10.4; cut at the screen's end of about 10, it keeps about 4.6 s of
    // media.
    EXPECT_NEAR(camera[1].mediaDuration, manifest.durationSeconds - 5.4, 1e-9);
    for (const MediaTrackDescriptor& track : *manifest.mediaTracks) {
        for (const MediaChunkDescriptor& c : track.chunks) EXPECT_EQ(c.state, MediaChunkState::sealed);
    }

    // With no segments of its own, the edit becomes one segment s1 over the whole recovered length
    // at speed 1, unmuted, and keeps createdAt as updatedAt.
    const EditState edit = store.loadEditState(dir);
    ASSERT_EQ(edit.segments.size(), 1u);
    EXPECT_EQ(edit.segments[0], EditSegment("s1", 0, 10, 1, false));
    EXPECT_EQ(edit.updatedAt, createdAt);
    EXPECT_NO_THROW(store.loadCursorTimeline(dir));
    // The journal is marked recovered with the new length, and none of its entries is removed.
    const RecordingJournal journal = store.loadRecordingJournal(dir);
    EXPECT_EQ(journal.lifecycle, ProjectLifecycle::recovered);
    EXPECT_EQ(journal.updatedAt, recoveredAt);
    EXPECT_EQ(journal.durationSeconds, 10);
    EXPECT_EQ(journal.chunks.size(), 9u);  // the open entry stays
    // The log line gives the recovered length with one decimal place.
    EXPECT_EQ(logLines.back(), "RecoveryCoordinator: recovered " + dir.string() + " through 10.0s");
    // startupLogLine joins the kind, the package path and the detail, with an em dash before the
    // detail.
    EXPECT_EQ(RecoveryCoordinator::startupLogLine(result.diagnostics[0]),
              "startup recovery orphanMedia: " + dir.string() +
                  " \u2014 Unreferenced media was left untouched: camera-chunk-0007.mp4");

    // A second pass finds nothing to do and changes no byte.
    const auto before = snapshotOf(scratch.path());
    // The journal now says recovered, a lifecycle scan passes over, so the result is empty.
    EXPECT_EQ(coordinator().scan(scratch.path()), RecoveryScanResult{});
    EXPECT_EQ(snapshotOf(scratch.path()), before);
}

TEST_F(RecoveryCoordinatorTest, KeepsTheScreenChunksAfterAHole) {
    // The screen stream was restarted after 10 s: chunk 2 was never sealed and the
    // continuation began at 12 s.
    const fs::path dir = package("hole.brivelproj",
                                 {screenChunk(0, 0, 5), screenChunk(1, 5, 10), screenChunk(2, 10, 0, TrackChunkLifecycle::open),
                                  screenChunk(3, 12, 17), screenChunk(4, 17, 22),
                                  chunk(RecordingTrack::microphone, "mic.m4a", 0, 0, 5),
                                  chunk(RecordingTrack::microphone, "mic-chunk-0003.m4a", 3, 15, 20)});
    const RecoveryScanResult result = coordinator().scan(scratch.path());
    EXPECT_EQ(result.recovered, std::vector<fs::path>{dir});
    EXPECT_TRUE(result.diagnostics.empty());

    const std::vector<MediaChunkDescriptor> screen = chunksOf(dir, MediaTrackRole::screen);
    // The four recovered chunks are 0, 1, 3 and 4. Chunk 3 keeps its own start of 12 rather than
    // being pulled back to 10.
    ASSERT_EQ(screen.size(), 4u);
    EXPECT_EQ(screen[2].relativePath, "screen-chunk-0003.mp4");
    EXPECT_DOUBLE_EQ(screen[2].sessionStart, 12);
    // The length runs to the last screen chunk's end, 22, across the hole.
    EXPECT_DOUBLE_EQ(store.loadManifest(dir).durationSeconds, 22);
    // Both microphone chunks are kept, including the one starting at 15, after the hole.
    EXPECT_EQ(chunksOf(dir, MediaTrackRole::microphone).size(), 2u);

    // The player sees media, a hole, then media again.
    const TrackTimeResolver resolver = TrackTimeResolver(store.loadManifest(dir), MediaTrackRole::screen);
    // Slices over the whole length let the hole be seen as the player would see it.
    const std::vector<TrackTimelineSlice> slices = resolver.slices({0, 22});
    std::vector<std::pair<double, double>> gaps;
    for (const TrackTimelineSlice& slice : slices) {
        if (slice.isGap()) gaps.emplace_back(slice.sessionStart(), slice.sessionEnd());
    }
    ASSERT_EQ(gaps.size(), 1u);
    // The hole starts where chunk 1's media ends, near 10, and ends exactly at chunk 3's start.
    EXPECT_NEAR(gaps[0].first, 10, 1e-3);
    EXPECT_DOUBLE_EQ(gaps[0].second, 12);
    EXPECT_FALSE(slices.back().isGap());
}

TEST_F(RecoveryCoordinatorTest, LaysScreenChunksOnTheTimeline) {
    struct Case {
        const char* name;
        std::vector<TrackChunk> chunks;
        std::vector<std::string> shortFiles;
        std::vector<std::pair<double, double>> spans;  // recovered screen spans
        std::vector<double> mediaDurations;
        std::vector<std::string> dropped;
    };
    // In "overlap trimmed", chunk 1 starts at 4.5 inside chunk 0, so it is placed at 5 with 4.5 s
    // of media, ending at 9.5. Gaps of 0.04 and 0.06 s both keep chunk 1's own start, with the
    // media shortened to end at the recorded 10. A 3-second screen.mp4 ends its span at 3 without
    // moving chunk 1. Of two chunks with equal starts, sequence 0 is kept and sequence 1 is
    // reported. A failed first chunk leaves only 5–10.
    const Case cases[] = {
        {"overlap trimmed", {screenChunk(0, 0, 5), screenChunk(1, 4.5, 9.5)}, {}, {{0, 5}, {5, 9.5}}, {5, 4.5}, {}},
        {"small gap joins with its own start", {screenChunk(0, 0, 5), screenChunk(1, 5.04, 10)}, {}, {{0, 5}, {5.04, 10}}, {5, 4.96}, {}},
        {"larger gap stays a hole", {screenChunk(0, 0, 5), screenChunk(1, 5.06, 10)}, {}, {{0, 5}, {5.06, 10}}, {5, 4.94}, {}},
        {"short file ends early, next chunk kept", {screenChunk(0, 0, 5), screenChunk(1, 5, 10)}, {"screen.mp4"},
         {{0, 3}, {5, 10}}, {3, 5}, {}},
        {"sequence breaks ties of equal starts", {screenChunk(1, 0, 5), screenChunk(0, 0, 5)}, {},
         {{0, 5}}, {5}, {"screen-chunk-0001.mp4"}},
        {"first chunk lost", {screenChunk(0, 0, 5, TrackChunkLifecycle::failed), screenChunk(1, 5, 10)}, {}, {{5, 10}}, {5}, {}},
    };
    // Gives each made package its own name in the shared scratch folder.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder so the scan sees exactly one package; it is made in the
        // fixture's scratch folder and then moved in.
        ScratchFolder folder;
        const fs::path dir = folder / "take.brivelproj";
        fs::create_directories(folder.path());
        const fs::path made = package("case" + std::to_string(n++) + ".brivelproj", c.chunks, c.shortFiles);
        fs::rename(made, dir);
        const RecoveryScanResult result = coordinator().scan(folder.path());
        ASSERT_EQ(result.recovered, std::vector<fs::path>{dir});
        std::vector<std::string> dropped;
        for (const RecoveryDiagnostic& d : result.diagnostics) {
            EXPECT_EQ(d.kind, Kind::invalidChunk);
            // The dropped file's name is the last word of the diagnostic's detail.
            dropped.push_back(d.detail.substr(d.detail.rfind(' ') + 1));
        }
        EXPECT_EQ(dropped, c.dropped);
        const std::vector<MediaChunkDescriptor> screen = chunksOf(dir, MediaTrackRole::screen);
        ASSERT_EQ(screen.size(), c.spans.size());
        for (std::size_t i = 0; i < screen.size(); ++i) {
            EXPECT_NEAR(screen[i].sessionStart, c.spans[i].first, 1e-3);
            EXPECT_NEAR(screen[i].sessionEnd, c.spans[i].second, 1e-3);
            EXPECT_NEAR(screen[i].mediaDuration, c.mediaDurations[i], 1e-3);
        }
        // The recovered length ends where the last screen span ends.
        EXPECT_NEAR(store.loadManifest(dir).durationSeconds, c.spans.back().second, 1e-3);
    }
}

TEST_F(RecoveryCoordinatorTest, CutsTheOtherTracksAtTheEndOfTheScreen) {
    // The screen covers 0–10. Camera chunk 0 (9–14) overlaps the end and is cut. Camera chunk 1
    // starts exactly at 10 and the system audio at 12, so both lie beyond the timeline and are
    // dropped.
    const fs::path dir = package("cut.brivelproj",
                                 {screenChunk(0, 0, 5), screenChunk(1, 5, 10),
                                  chunk(RecordingTrack::camera, "camera.mp4", 0, 9, 14),
                                  chunk(RecordingTrack::camera, "camera-chunk-0001.mp4", 1, 10, 15),
                                  chunk(RecordingTrack::systemAudio, "system-audio.m4a", 0, 12, 17)});
    const RecoveryScanResult result = coordinator().scan(scratch.path());
    ASSERT_EQ(result.recovered.size(), 1u);
    EXPECT_EQ(result.diagnostics,
              (std::vector<RecoveryDiagnostic>{
                  {dir, Kind::invalidChunk,
                   "Sealed chunk lies beyond the recovered screen timeline and was dropped: camera-chunk-0001.mp4"},
                  {dir, Kind::invalidChunk,
                   "Sealed chunk lies beyond the recovered screen timeline and was dropped: system-audio.m4a"}}));
    const ProjectManifest manifest = store.loadManifest(dir);
    const std::vector<MediaChunkDescriptor> camera = manifest.mediaChunks(MediaTrackRole::camera);
    ASSERT_EQ(camera.size(), 1u);
    EXPECT_DOUBLE_EQ(camera[0].sessionStart, 9);
    EXPECT_DOUBLE_EQ(camera[0].sessionEnd, 10);
    // The cut camera chunk keeps only its first second of media, 9 to 10.
    EXPECT_DOUBLE_EQ(camera[0].mediaDuration, 1);
    // Its only chunk was dropped, so system audio has no timeline; no microphone chunk was
    // recorded at all.
    EXPECT_FALSE(manifest.hasChunkTimeline(MediaTrackRole::systemAudio));
    EXPECT_FALSE(manifest.micFile.has_value());
}

TEST_F(RecoveryCoordinatorTest, ReportsUnusableChunksAndSkipsThem) {
    const fs::path outside = scratch / "outside.mp4";
    fs::copy_file(*media / "video-5s.mp4", outside);
    // Each camera entry breaks one rule: an empty name, an absolute path, a path that leaves the
    // package, a symlink to a file outside it, an end before its start (5 to 4), and no end at
    // all.
    const fs::path dir = package("bad.brivelproj",
                                 {screenChunk(0, 0, 5), chunk(RecordingTrack::camera, "", 0, 0, 5),
                                  chunk(RecordingTrack::camera, "/etc/passwd", 1, 0, 5),
                                  chunk(RecordingTrack::camera, "../outside.mp4", 2, 0, 5),
                                  chunk(RecordingTrack::camera, "link.mp4", 3, 0, 5),
                                  chunk(RecordingTrack::camera, "camera-chunk-0004.mp4", 4, 5, 4),
                                  chunk(RecordingTrack::camera, "camera-chunk-0005.mp4", 5, 0, std::nullopt),
                                  chunk(RecordingTrack::microphone, "mic.m4a", 0, 0, 5),
                                  chunk(RecordingTrack::microphone, "mic-chunk-0001.m4a", 1, 0, 5)});
    // package copied a real file to link.mp4; it is swapped for a symlink to a video outside the
    // package.
    fs::remove(dir / "link.mp4");
    fs::create_symlink(outside, dir / "link.mp4");
    fs::remove(dir / "mic.m4a");                            // missing
    writeWholeFile(dir / "mic-chunk-0001.m4a", "not media");  // unplayable

    const RecoveryScanResult result = coordinator().scan(scratch.path());
    const auto invalid = [&](const std::string& detail) { return RecoveryDiagnostic{dir, Kind::invalidChunk, detail}; };
    // Every bad entry is reported in journal order with its file name. Only the screen chunk
    // survives, so the package still recovers, with no camera or microphone.
    EXPECT_EQ(result.diagnostics, (std::vector<RecoveryDiagnostic>{
                                      invalid("Invalid sealed chunk metadata: "),
                                      invalid("Invalid sealed chunk metadata: /etc/passwd"),
                                      invalid("Invalid sealed chunk metadata: ../outside.mp4"),
                                      invalid("Invalid sealed chunk metadata: link.mp4"),
                                      invalid("Invalid sealed chunk metadata: camera-chunk-0004.mp4"),
                                      invalid("Invalid sealed chunk metadata: camera-chunk-0005.mp4"),
                                      invalid("Sealed chunk is missing or not playable: mic.m4a"),
                                      invalid("Sealed chunk is missing or not playable: mic-chunk-0001.m4a"),
                                  }));
    EXPECT_EQ(result.recovered, std::vector<fs::path>{dir});
    const ProjectManifest manifest = store.loadManifest(dir);
    EXPECT_FALSE(manifest.hasChunkTimeline(MediaTrackRole::camera));
    EXPECT_FALSE(manifest.cameraFile.has_value());
    EXPECT_FALSE(manifest.micFile.has_value());
}

// A chunk file is usable only when it holds the stream its track records:
// sound under a screen chunk's name, or a picture under a microphone chunk's,
// is reported and left out like an unplayable file.
TEST_F(RecoveryCoordinatorTest, ReportsChunksWithoutTheStreamOfTheirTrack) {
    // Two screen chunks and one microphone chunk; the files of screen chunk 1 and of the
    // microphone are then swapped for the wrong kind.
    const fs::path dir = package("kinds.brivelproj", {screenChunk(0, 0, 5), screenChunk(1, 5, 10),
                                                      chunk(RecordingTrack::microphone, "mic-chunk-0000.m4a", 0, 0, 5)});
    // Audio under a screen chunk's name and video under a microphone chunk's name.
    fs::copy_file(*media / "audio-5s.m4a", dir / "screen-chunk-0001.mp4", fs::copy_options::overwrite_existing);
    fs::copy_file(*media / "video-5s.mp4", dir / "mic-chunk-0000.m4a", fs::copy_options::overwrite_existing);

    const RecoveryScanResult result = coordinator().scan(scratch.path());
    EXPECT_EQ(result.diagnostics,
              (std::vector<RecoveryDiagnostic>{
                  {dir, Kind::invalidChunk, "Sealed chunk is missing or not playable: screen-chunk-0001.mp4"},
                  {dir, Kind::invalidChunk, "Sealed chunk is missing or not playable: mic-chunk-0000.m4a"}}));
    const ProjectManifest manifest = store.loadManifest(dir);
    // Only screen chunk 0 remains, so the length is 5.
    EXPECT_EQ(manifest.durationSeconds, 5);
    EXPECT_EQ(manifest.mediaChunks(MediaTrackRole::screen).size(), 1u);
    EXPECT_FALSE(manifest.micFile.has_value());
}

TEST_F(RecoveryCoordinatorTest, NothingRecoverableWritesNothing) {
    struct Case {
        const char* name;
        std::vector<TrackChunk> chunks;
        std::vector<RecoveryDiagnostic> diagnostics;  // projectURL filled in below
        std::string logLine;
    };
    // In the first case nothing is sealed. In the second, the microphone chunk is sealed but no
    // screen chunk is, so its file is reported as orphan media and no timeline can be built.
    const std::vector<Case> cases = {
        {"only open and failed chunks",
         {screenChunk(0, 0, 0, TrackChunkLifecycle::open), screenChunk(1, 5, 10, TrackChunkLifecycle::failed)},
         {{{}, Kind::noRecoverableChunks, "No sealed chunks were found; the open current writer was left untouched."}},
         "RecoveryCoordinator: no sealed chunks at "},
        {"sealed chunks, but none of the screen",
         {screenChunk(0, 0, 0, TrackChunkLifecycle::open), chunk(RecordingTrack::microphone, "mic.m4a", 0, 0, 5)},
         {{{}, Kind::orphanMedia, "Media files exist but are not referenced by a recoverable sealed chunk."},
          {{}, Kind::noRecoverableChunks, "No contiguous screen timeline could be recovered."}},
         "RecoveryCoordinator: no contiguous screen timeline at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const fs::path dir = folder / "x.brivelproj";
        // Made in scratch and moved into a fresh folder, so each case's scan sees only its own
        // package.
        fs::rename(package("made.brivelproj", c.chunks), dir);
        std::vector<RecoveryDiagnostic> expected = c.diagnostics;
        for (RecoveryDiagnostic& d : expected) d.projectURL = dir;
        const auto before = snapshotOf(folder.path());
        for (int pass = 0; pass < 2; ++pass) {  // reported again at every scan
            logLines.clear();
            const RecoveryScanResult result = coordinator().scan(folder.path());
            EXPECT_TRUE(result.recovered.empty());
            EXPECT_EQ(result.diagnostics, expected);
            // Exactly one log line per scan, ending with the package path.
            EXPECT_EQ(logLines, std::vector<std::string>{c.logLine + dir.string()});
            EXPECT_EQ(snapshotOf(folder.path()), before);
        }
    }
}

TEST_F(RecoveryCoordinatorTest, LeavesFinishedForeignAndHiddenPackagesAlone) {
    // Finished and already recovered journals are not scanned again.
    const fs::path finalized = package("a.brivelproj", {screenChunk(0, 0, 5)}, {}, ProjectLifecycle::finalized);
    const fs::path recovered = package("b.brivelproj", {screenChunk(0, 0, 5)}, {}, ProjectLifecycle::recovered);
    package(".hidden.brivelproj", {screenChunk(0, 0, 5)});
    const fs::path noJournal = package("c.brivelproj", {screenChunk(0, 0, 5)});
    // Without recording.json the folder is not treated as an unfinished take.
    fs::remove(noJournal / "recording.json");
    const fs::path corrupt = package("d.brivelproj", {screenChunk(0, 0, 5)});
    // A journal missing required keys: the only package that is reported.
    writeWholeFile(corrupt / "recording.json", R"({"version":1})");
    package("e.notaproject", {screenChunk(0, 0, 5)});

    const auto before = snapshotOf(scratch.path());
    const RecoveryScanResult result = coordinator().scan(scratch.path());
    EXPECT_TRUE(result.recovered.empty());
    // The store's error, with why the journal was refused.
    const std::string refusal = "corruptRecordingJournal(" + corrupt.string() + "): recording.json: missing required key";
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnostics[0].projectURL, corrupt);
    EXPECT_EQ(result.diagnostics[0].kind, Kind::corruptJournal);
    // rfind from position 0 can only match at 0, so this is a prefix check; the store's message
    // may go on after it.
    EXPECT_EQ(result.diagnostics[0].detail.rfind(refusal, 0), 0u) << result.diagnostics[0].detail;
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_EQ(logLines[0], "RecoveryCoordinator: corrupt journal at " + corrupt.string() + ": " +
                               result.diagnostics[0].detail);
    EXPECT_EQ(snapshotOf(scratch.path()), before);
    (void)finalized;
    (void)recovered;

    // An empty folder gives an empty result; a folder that does not exist gives a single
    // writeFailed diagnostic against that path.
    ScratchFolder empty;
    EXPECT_EQ(coordinator().scan(empty.path()), RecoveryScanResult{});
    const RecoveryScanResult missing = coordinator().scan(empty / "missing");
    ASSERT_EQ(missing.diagnostics.size(), 1u);
    EXPECT_EQ(missing.diagnostics[0].projectURL, empty / "missing");
    EXPECT_EQ(missing.diagnostics[0].kind, Kind::writeFailed);
    EXPECT_TRUE(missing.diagnostics[0].detail.starts_with("Could not scan recordings directory: "));
}

TEST_F(RecoveryCoordinatorTest, ClampsTheEditStateToTheRecoveredDuration) {
    struct Case {
        const char* name;
        std::optional<std::vector<EditSegment>> segments;  // absent: no edit.json
        std::vector<EditSegment> expected;
    };
    // Recovered segments are reset to speed 1 and unmuted: a (0–4, speed 2, muted) stays 0–4 at
    // speed 1. b, starting at 12, lies past the 10-second recovery and is dropped. A segment
    // ending at 14 is cut to 10. If no segment remains, or edit.json is missing, one s1 segment
    // covers 0–10.
    const Case cases[] = {
        {"kept and dropped", std::vector<EditSegment>{{"a", 0, 4, 2, true}, {"b", 12, 20, 1, false}},
         {{"a", 0, 4, 1, false}}},
        {"clamped at the end", std::vector<EditSegment>{{"a", 2, 14, 1, false}}, {{"a", 2, 10, 1, false}}},
        {"every segment beyond", std::vector<EditSegment>{{"a", 11, 20, 1, false}}, {{"s1", 0, 10, 1, false}}},
        {"no edit state", std::nullopt, {{"s1", 0, 10, 1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        const fs::path dir = folder / "x.brivelproj";
        fs::rename(package("made.brivelproj", {screenChunk(0, 0, 5), screenChunk(1, 5, 10)}), dir);
        EditState state = store.loadEditState(dir);
        // The padding shows which edit state survived: 7 where the saved one was kept, the default
        // 0 where edit.json was missing.
        state.videoPadding = 7;
        if (c.segments) {
            state.segments = *c.segments;
            store.saveEditState(state, dir);
        } else {
            fs::remove(dir / "edit.json");
        }
        ASSERT_EQ(coordinator().scan(folder.path()).recovered.size(), 1u);
        const EditState recovered = store.loadEditState(dir);
        EXPECT_EQ(recovered.segments, c.expected);
        EXPECT_EQ(recovered.videoPadding, c.segments ? 7 : 0);
        EXPECT_EQ(recovered.updatedAt, createdAt);
    }
}

TEST_F(RecoveryCoordinatorTest, AFailedWriteKeepsTheTakeUnfinished) {
    const fs::path dir = package("x.brivelproj", {screenChunk(0, 0, 5)});
    fs::remove(dir / "cursor.json");
    // A non-empty directory now stands where the cursor file must be written.
    fs::create_directories(dir / "cursor.json" / "blocked");  // the cursor track cannot be replaced

    const RecoveryScanResult result = coordinator().scan(scratch.path());
    EXPECT_TRUE(result.recovered.empty());
    ASSERT_EQ(result.diagnostics.size(), 1u);
    EXPECT_EQ(result.diagnostics[0].kind, Kind::writeFailed);
    EXPECT_TRUE(logLines.back().starts_with("RecoveryCoordinator: write failed at " + dir.string() + ": "));
    // The failed write leaves the journal at recording, so the package is found again by the next
    // scan.
    EXPECT_EQ(store.loadRecordingJournal(dir).lifecycle, ProjectLifecycle::recording);

    // Once the obstacle is gone the next launch rebuilds it from the start.
    fs::remove_all(dir / "cursor.json");
    // With the directory gone, the same package recovers fully.
    EXPECT_EQ(coordinator().scan(scratch.path()).recovered, std::vector<fs::path>{dir});
    EXPECT_EQ(store.loadRecordingJournal(dir).lifecycle, ProjectLifecycle::recovered);
}

}  // namespace
}  // namespace brivel
