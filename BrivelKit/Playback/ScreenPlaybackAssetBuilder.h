#pragma once
// What the player reads of a project, built exactly as the exporter builds it:
// the screen composition (chunks on session time with held gaps, or the single
// screen file) with the screen's media edits and freezes laid in, its sound (the
// system-audio chunks when there are any, else the sound inside the screen files),
// the camera composition and the microphone composition with its edits, and the
// lead-in of each track file (0 for chunked tracks).
//
// Reads chunk headers and may write silence files into "derived"; call it off the
// GUI thread. Throws RenderError when replacement media is missing or empty.

#include "EditModel/EditState.h"
#include "Foundation/IdGenerator.h"
#include "EditModel/ProjectManifest.h"
#include "RenderEngine/MediaComposition.h"

#include <filesystem>
#include <optional>

namespace brivel {

struct ScreenPlaybackAsset {
    MediaComposition asset;  // video: the screen; audio: the system audio
    double leadIn = 0;       // screen file time - session time
};

struct PlaybackSources {
    ScreenPlaybackAsset screen;
    std::optional<MediaComposition> camera;
    std::optional<CompositionTrack> microphone;
    double cameraLeadIn = 0;
    double micLeadIn = 0;
};

struct ScreenPlaybackAssetBuilder {
    static ScreenPlaybackAsset build(const std::filesystem::path& projectURL, const ProjectManifest& manifest,
                                     const std::vector<TimeRange>& freezeRanges,
                                     const std::vector<TrackMediaEdit>& trackEdits, IdGenerator& ids);

    // Screen, camera and microphone for one edit state.
    static PlaybackSources sources(const std::filesystem::path& projectURL, const ProjectManifest& manifest,
                                   const EditState& state, IdGenerator& ids);

private:
    // The screen at a lead-in already worked out (an older take's costs reading its first file).
    static ScreenPlaybackAsset build(const std::filesystem::path& projectURL, const ProjectManifest& manifest,
                                     const std::vector<TimeRange>& freezeRanges,
                                     const std::vector<TrackMediaEdit>& trackEdits, IdGenerator& ids,
                                     double screenLeadIn);
};

}  // namespace brivel
