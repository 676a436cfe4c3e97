#pragma once
// Finished chunked projects for the clip appender and take replacer tests:
// real packages with tiny real media for every chunk, a manifest, an edit state
// and, when asked, a cursor track.

#include "Project/ProjectStore.h"
#include "ChunkTestMedia.h"

#include "Foundation/IdGenerator.h"

#include <atomic>
#include <cstdio>

namespace brivel::testing {

struct ClipPackage {
    double duration = 5;
    std::vector<int> screenSequences = {0};        // one 5-second screen chunk per entry, back to back
    std::vector<int> cameraSequences;              // likewise for the camera
    std::optional<std::string> cursorFile = "cursor.json";
    std::vector<CursorEvent> cursorEvents;
    int width = 640, height = 360, fps = 30;
    std::vector<EditSegment> segments;             // empty: the initial segment over the duration

    // Writes the package at `dir` and returns it.
    std::filesystem::path write(const std::filesystem::path& dir) const {
        namespace fs = std::filesystem;
        ProjectManifest manifest =
            ProjectManifest::standard(duration, width, height, fps, !cameraSequences.empty(), false, false,
                                      "2026-12-12T03:00:00Z", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                      {}, RecordingMode::screen, std::nullopt);
        manifest.cursorFile = cursorFile;
        std::vector<MediaTrackDescriptor> tracks;
        const auto track = [&](MediaTrackRole role, const char* stem, const char* extension,
                               const std::vector<int>& sequences, const fs::path& media) {
            if (sequences.empty()) return;
            MediaTrackDescriptor descriptor{role, {}};
            for (std::size_t i = 0; i < sequences.size(); ++i) {
                char name[64];
                std::snprintf(name, sizeof name, "%s-chunk-%04d%s", stem, sequences[i], extension);
                descriptor.chunks.push_back({name, sequences[i], i * 5.0, i * 5.0 + 5, 5, MediaChunkState::sealed});
            }
            fs::create_directories(dir);
            for (const MediaChunkDescriptor& c : descriptor.chunks) fs::copy_file(media, dir / c.relativePath);
            tracks.push_back(std::move(descriptor));
        };
        track(MediaTrackRole::screen, "screen", ".mp4", screenSequences, TestMedia::video());
        track(MediaTrackRole::camera, "camera", ".mp4", cameraSequences, TestMedia::video());
        if (!tracks.empty()) manifest.mediaTracks = tracks;
        const ProjectStore store;
        store.create(dir, manifest, std::nullopt, std::nullopt, std::nullopt);
        if (!segments.empty()) {
            EditState state = store.loadEditState(dir);
            state.segments = segments;
            state.videoPadding = 3;
            store.saveEditState(state, dir);
        }
        if (cursorFile) writeWholeFile(dir / *cursorFile, JsonWriter::encode(CursorTimeline(cursorEvents).toJson()));
        return dir;
    }
};

// Counts up: "00000000-0000-4000-8000-000000000001", ...
class CountingIds final : public IdGenerator {
public:
    std::string makeUuid() override {
        char text[64];
        std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", ++count);
        return text;
    }

private:
    std::atomic<int> count{0};
};

}  // namespace brivel::testing
