#pragma once
// Turns one track of a recorded project into one composition that reads as if
// it were a single file on the session timeline.
//
// A chunked track lays each piece of each sealed chunk at its session time
// (composition time = session time; no lead-in). Time no chunk covers stays
// empty, except on the screen track, where each hole between chunks holds the
// last picture before it (the last 1/30 s of that media, stretched over the
// hole). A chunk that is missing, unreadable or shorter than its descriptor
// contributes what it has; the rest becomes a hole. A single-file track is the
// whole file from time 0, opened later by whoever reads it; a single screen file
// continued in others (older takes) is those files end to end, each for its whole
// length, the first from time 0.

#include "EditModel/MediaTrackRole.h"
#include "EditModel/ProjectManifest.h"
#include "EditModel/TrackTimeResolver.h"
#include "RenderEngine/MediaComposition.h"
#include "RenderEngine/RenderPlan.h"

#include <filesystem>
#include <optional>
#include <string>

namespace brivel {

struct MediaAssetBuilderLive {
    static constexpr double heldFrameSeconds = 1.0 / 30;

    // The chunk composition when `role` is chunked, else the single file `legacyFile`
    // (relative to the package; a path that leaves the package gives empty tracks),
    // else none. Reads the chunk files' headers; never fails.
    static std::optional<MediaComposition> build(const std::filesystem::path& projectDirectory,
                                                 const ProjectManifest& manifest, MediaTrackRole role,
                                                 const std::optional<std::string>& legacyFile);

    // The lead-ins of the project's tracks as playback and export apply them
    // (TrackLeadIns::applied); the length of the first screen file is read where the
    // screen's lead-in may have to be recovered from it (a screen continued in other files).
    static TrackLeadIns leadIns(const std::filesystem::path& projectDirectory, const ProjectManifest& manifest);

    // The chunks of `resolver`, a track of `role`, placed over [0, duration), each read from
    // the containers every reader takes for the role (PackageMedia::forRole); holes of the
    // screen's video held.
    static MediaComposition buildChunkComposition(const std::filesystem::path& projectDirectory,
                                                  const TrackTimeResolver& resolver, double duration,
                                                  MediaTrackRole role);
};

}  // namespace brivel
