/*
 * Merges a chunk that sealed after its take's stop into project.json. descriptor() turns a journal
 * chunk into a manifest entry moved onto the session timeline by its track's offset. merge() loads
 * the manifest, finds or creates the chunked track of the chunk's role, appends the entry unless
 * its sequence or file is already listed, keeps the chunks in sequence order and saves. merge()
 * runs under the merger's lock, which stop also takes while it writes the manifest, so a late
 * report lands in the written file instead of racing it.
 */
#include "LateSealMerger.h"

#include "Foundation/FileLog.h"
#include "Project/MediaDurationProbe.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace brivel {

namespace {

// Maps a recording track to the manifest role it is listed under; a value outside the four cases
// falls back to screen.
MediaTrackRole roleOf(RecordingTrack track) {
    switch (track) {
    case RecordingTrack::screen: return MediaTrackRole::screen;
    case RecordingTrack::systemAudio: return MediaTrackRole::systemAudio;
    case RecordingTrack::camera: return MediaTrackRole::camera;
    case RecordingTrack::microphone: return MediaTrackRole::microphone;
    }
    return MediaTrackRole::screen;
}

}  // namespace

LateSealMerger::LateSealMerger(ProjectStore store, std::filesystem::path projectURL,
                               std::map<RecordingTrack, double> offsets)
    : store(std::move(store)), projectURL(std::move(projectURL)), offsets(std::move(offsets)) {}

std::optional<MediaChunkDescriptor> LateSealMerger::descriptor(const ProjectStore& store,
                                                               const std::filesystem::path& projectURL,
                                                               const TrackChunk& chunk, double offset) {
    // A chunk lacking either session bound has no span to place; the negated comparison below also
    // refuses an end not after its start, and a NaN bound, since any comparison with NaN is false.
    if (!chunk.sessionStartSeconds || !chunk.sessionEndSeconds) return std::nullopt;
    if (!(*chunk.sessionEndSeconds > *chunk.sessionStartSeconds)) return std::nullopt;
    // mediaURL may give no path; that or a missing file drops the chunk, and the error code keeps
    // exists() from throwing.
    const auto file = store.mediaURL(projectURL, chunk.file);
    std::error_code error;
    if (!file || !std::filesystem::exists(*file, error)) return std::nullopt;
    // Measured as the chunk was sealed; a journal written before that was kept
    // has none, and the file is measured now.
    const auto duration = chunk.mediaDurationSeconds ? chunk.mediaDurationSeconds : MediaDurationProbe::duration(*file);
    // Refuses a missing, NaN, infinite, zero or negative duration.
    if (!duration || !std::isfinite(*duration) || !(*duration > 0)) return std::nullopt;
    // A chunk at 2.0–7.0 s on a track whose timeline starts at 1.5 s is listed at 3.5–8.5 s.
    return MediaChunkDescriptor{chunk.file, chunk.sequence, *chunk.sessionStartSeconds + offset,
                                *chunk.sessionEndSeconds + offset, *duration, MediaChunkState::sealed};
}

void LateSealMerger::merge(const TrackChunk& chunk) {
    std::lock_guard guard(lock);
    // A track with no recorded offset is placed with an offset of 0.
    const auto offset = offsets.find(chunk.track);
    const std::optional<MediaChunkDescriptor> added =
        descriptor(store, projectURL, chunk, offset == offsets.end() ? 0.0 : offset->second);
    if (!added) {
        FileLog::log("LateSealMerger: " + chunk.file + " sealed after stop but has no playable span; not listed");
        return;
    }
    try {
        // Load, edit and save all happen under the lock, so two merges never overwrite each
        // other's additions.
        ProjectManifest manifest = store.loadManifest(projectURL);
        if (!manifest.mediaTracks) manifest.mediaTracks.emplace();
        const MediaTrackRole role = roleOf(chunk.track);
        auto track = std::find_if(manifest.mediaTracks->begin(), manifest.mediaTracks->end(),
                                  [role](const MediaTrackDescriptor& t) { return t.role == role; });
        // A manifest with no track of this role yet gets an empty one appended, which this chunk
        // then fills.
        if (track == manifest.mediaTracks->end()) {
            manifest.mediaTracks->push_back({role, {}});
            track = std::prev(manifest.mediaTracks->end());
        }
        // A match on either sequence or relative path makes a repeated report a no-op that returns
        // without saving.
        const bool listed = std::any_of(track->chunks.begin(), track->chunks.end(), [&](const MediaChunkDescriptor& c) {
            return c.sequence == added->sequence || c.relativePath == added->relativePath;
        });
        if (listed) return;
        track->chunks.push_back(*added);
        // Sorting by sequence puts a late chunk in its place among those stop listed; stable, so
        // equal sequences keep their order.
        std::stable_sort(track->chunks.begin(), track->chunks.end(),
                         [](const MediaChunkDescriptor& a, const MediaChunkDescriptor& b) { return a.sequence < b.sequence; });
        store.saveManifest(manifest, projectURL);
        FileLog::log("LateSealMerger: " + chunk.file + " sealed after stop; added to project.json");
    } catch (const std::exception& e) {
        FileLog::log("LateSealMerger: " + chunk.file + " sealed after stop; project.json not updated: " + e.what());
    }
}

}  // namespace brivel
