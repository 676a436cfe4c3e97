#pragma once
// The small, real package the damaged-package tests start from.

#include "ToolRun.h"

#include "Project/ProjectStore.h"
#include "Project/RecordingJournal.h"

#include "Foundation/IdGenerator.h"

#include <filesystem>
#include <map>

namespace brivel::test {

// The small, real take every damaged package starts from: two one-second screen chunks
// and two-second microphone and system-audio chunks, its five documents with a
// silenced stretch of microphone (so an export writes into "derived"), and a
// journal still recording (so recovery rebuilds it).
class BasePackage {
public:
    explicit BasePackage(const fs::path& folder) : media(folder / "media"), original(folder / "take.brivelproj") {
        fs::create_directories(media);
        // One ffmpeg process writes the three files (each start loads the whole media stack);
        // the second screen chunk is the same picture sequence as the first.
        ok = makeMedia("-f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=48000 "
                       "-f lavfi -i sine=frequency=660:sample_rate=48000 "
                       "-map 0:v -t 1 -c:v libx264 -pix_fmt yuv420p " + quoted(media / "screen-0.mp4") +
                       " -map 1:a -t 2 -c:a aac " + quoted(media / "mic.m4a") + " -map 2:a -t 2 -c:a aac",
                       media / "system.m4a");
        if (ok) fs::copy_file(media / "screen-0.mp4", media / "screen-1.mp4");
        if (ok) writeInto(original);
    }

    bool ok = false;
    const fs::path& mediaFolder() const { return media; }

    // A copy of the package at `package`: written once, copied for every sandbox, so that
    // a sandbox costs no saves of its own.
    void copyTo(const fs::path& package) const { fs::copy(original, package, fs::copy_options::recursive); }

private:
    void writeInto(const fs::path& package) const {
        const ProjectStore store;
        fs::create_directories(package);
        fs::copy_file(media / "screen-0.mp4", package / "screen.mp4");
        fs::copy_file(media / "screen-1.mp4", package / "screen-chunk-0001.mp4");
        fs::copy_file(media / "mic.m4a", package / "mic.m4a");
        fs::copy_file(media / "system.m4a", package / "system-audio.m4a");

        const auto sealed = [](MediaTrackRole role, std::string file, int sequence, double start, double end) {
            return MediaTrackDescriptor{role, {{std::move(file), sequence, start, end, end - start, MediaChunkState::sealed}}};
        };
        ProjectManifest manifest =
            ProjectManifest::standard(2, 64, 48, 10, false, true, true, createdAt, std::nullopt, std::nullopt,
                                      std::nullopt, std::nullopt, {}, RecordingMode::screen, std::nullopt);
        MediaTrackDescriptor screen = sealed(MediaTrackRole::screen, "screen.mp4", 0, 0, 1);
        screen.chunks.push_back({"screen-chunk-0001.mp4", 1, 1, 2, 1, MediaChunkState::sealed});
        manifest.mediaTracks = std::vector<MediaTrackDescriptor>{
            screen, sealed(MediaTrackRole::microphone, "mic.m4a", 0, 0, 2),
            sealed(MediaTrackRole::systemAudio, "system-audio.m4a", 0, 0, 2)};
        store.saveManifest(manifest, package);

        RecordingJournal journal = RecordingJournal::initial({64, 48}, 10, false, true, true, RecordingMode::screen,
                                                             std::nullopt, "7A2C1E9F-0000-4000-8000-000000000001",
                                                             createdAt);
        const auto chunk = [](RecordingTrack track, std::string file, int sequence, double start, double end) {
            TrackChunk c;
            c.track = track;
            c.file = std::move(file);
            c.sequence = sequence;
            c.lifecycle = TrackChunkLifecycle::finalized;
            c.sessionStartSeconds = start;
            c.sessionEndSeconds = end;
            return c;
        };
        journal.chunks = {chunk(RecordingTrack::screen, "screen.mp4", 0, 0, 1),
                          chunk(RecordingTrack::screen, "screen-chunk-0001.mp4", 1, 1, 2),
                          chunk(RecordingTrack::microphone, "mic.m4a", 0, 0, 2),
                          chunk(RecordingTrack::systemAudio, "system-audio.m4a", 0, 0, 2)};
        store.updateRecordingJournal(journal, package);

        IdGeneratorLive ids;
        EditState state = EditState::initial(2, createdAt, std::nullopt, std::nullopt, std::nullopt);
        state.trackMediaEdits = std::vector<TrackMediaEdit>{TrackMediaEdit::silencedMicrophone({0.5, 1.0}, ids)};
        store.saveEditState(state, package);
        store.saveCursorTimeline(CursorTimeline{}, package);
        writeAll(package / "transcript.json",
                 R"({"locale":"en","segments":[{"end":1.5,"start":0.5,"text":"hello there"}]})");
    }

    static constexpr const char* createdAt = "2026-12-12T03:00:00Z";
    fs::path media;
    fs::path original;
};

// A fresh folder around one copy of the base package: the package alone in its
// recordings folder; bait files beside it in "recordings/outside" (where
// "../outside/..." from inside the package leads; the scan of the recordings
// folder passes over it, it is no package); and folders for the export, the
// file log, the temporary files and the guard's notes.
class Sandbox {
public:
    Sandbox(fs::path folder, const BasePackage& base)
        : root(std::move(folder)), recordings(root / "recordings"), package(recordings / "take.brivelproj"),
          outside(recordings / "outside"), output(root / "out" / "out.mp4"), guardLog(root / "guard.log") {
        std::error_code ignored;
        fs::remove_all(root, ignored);
        fs::create_directories(outside / "derived");
        fs::create_directories(root / "out");
        fs::create_directories(root / "state");
        fs::create_directories(root / "tmp");
        fs::copy_file(base.mediaFolder() / "screen-0.mp4", outside / "bait.mp4");
        fs::copy_file(base.mediaFolder() / "mic.m4a", outside / "bait.m4a");
        writeAll(outside / "bait.json", "{\"bait\":true}");
        base.copyTo(package);
    }

    // Runs brivel-tool with the guard watching the outside folder.
    ToolRun run(const std::vector<std::string>& arguments, std::chrono::seconds limit) const {
        const std::map<std::string, std::string> environment = {
            {"LD_PRELOAD", BRIVEL_GUARD_LIBRARY},
            {"BRIVEL_GUARD_OUTSIDE", fs::canonical(outside).string()},
            {"BRIVEL_GUARD_LOG", guardLog.string()},
            {"XDG_STATE_HOME", (root / "state").string()},
            {"XDG_DATA_HOME", (root / "state").string()},
            {"TMPDIR", (root / "tmp").string()},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"BRIVEL_SEGMENTATION_MODEL", (root / "none.tflite").string()},
        };
        return runTool(arguments, limit, root, environment);
    }

    // What the guard saw opened beside the package ("" when nothing).
    std::string outsideOpens() const { return readAll(guardLog); }

    fs::path root, recordings, package, outside, output, guardLog;
};

}  // namespace brivel::test
