/*
 * Builds what playback reads of a project: the screen composition with its media edits and freeze
 * ranges laid in, the camera composition and the microphone's audio with its edits. The
 * five-argument build reads the screen lead-in itself and hands it to the six-argument one. The
 * screen goes through four steps in order: build from files, apply edits, apply freezes, then swap
 * in system audio. Freezes therefore land on the already edited screen.
 */
#include "ScreenPlaybackAssetBuilder.h"

#include "RenderEngine/MediaAssetBuilderLive.h"
#include "RenderEngine/RenderPlan.h"
#include "RenderEngine/ScreenFreezeAsset.h"
#include "RenderEngine/TrackMediaEditAsset.h"

namespace brivel {

ScreenPlaybackAsset ScreenPlaybackAssetBuilder::build(const std::filesystem::path& projectURL,
                                                      const ProjectManifest& manifest,
                                                      const std::vector<TimeRange>& freezeRanges,
                                                      const std::vector<TrackMediaEdit>& trackEdits, IdGenerator& ids) {
    // The lead-in comes from reading the project's track files; sources reads all lead-ins once
    // instead of calling this.
    return build(projectURL, manifest, freezeRanges, trackEdits, ids,
                 MediaAssetBuilderLive::leadIns(projectURL, manifest).screen);
}

ScreenPlaybackAsset ScreenPlaybackAssetBuilder::build(const std::filesystem::path& projectURL,
                                                      const ProjectManifest& manifest,
                                                      const std::vector<TimeRange>& freezeRanges,
                                                      const std::vector<TrackMediaEdit>& trackEdits, IdGenerator& ids,
                                                      double screenLeadIn) {
    ScreenPlaybackAsset result;
    result.leadIn = screenLeadIn;
    std::optional<MediaComposition> screen =
        MediaAssetBuilderLive::build(projectURL, manifest, MediaTrackRole::screen, manifest.screenFile);
    // Edits are placed using the screen's lead-in; the files' composition is kept unless the edit
    // step yields a new one.
    if (std::optional<MediaComposition> edited = TrackMediaEditAsset::applying(
            trackEdits, MediaTrackRole::screen, screen, projectURL, manifest.durationSeconds, result.leadIn, ids))
        screen = std::move(edited);
    // With no screen composition at all, freezes are applied to an empty MediaComposition rather
    // than failing.
    result.asset = ScreenFreezeAsset::applying(freezeRanges, screen.value_or(MediaComposition{}), result.leadIn,
                                               manifest.fps);
    // Chunked system audio replaces whatever sound the screen files carry; the two never mix.
    if (std::optional<MediaComposition> systemAudio =
            MediaAssetBuilderLive::build(projectURL, manifest, MediaTrackRole::systemAudio, std::nullopt))
        result.asset.audio = systemAudio->audio;
    return result;
}

PlaybackSources ScreenPlaybackAssetBuilder::sources(const std::filesystem::path& projectURL,
                                                    const ProjectManifest& manifest, const EditState& state,
                                                    IdGenerator& ids) {
    // A missing edit list counts as empty; the same copy feeds both the screen and the microphone.
    const std::vector<TrackMediaEdit> edits = state.trackMediaEdits.value_or(std::vector<TrackMediaEdit>{});
    const TrackLeadIns leadIns = MediaAssetBuilderLive::leadIns(projectURL, manifest);
    PlaybackSources sources;
    sources.screen = build(projectURL, manifest, state.screenFreezeRanges.value_or(std::vector<TimeRange>{}), edits, ids,
                           leadIns.screen);
    // The camera takes no media edits.
    sources.camera = MediaAssetBuilderLive::build(projectURL, manifest, MediaTrackRole::camera, manifest.cameraFile);
    sources.cameraLeadIn = leadIns.camera;
    sources.micLeadIn = leadIns.mic;
    // The microphone's edits use its own lead-in; only the edited composition's audio track is
    // kept, and microphone stays empty when the edit step yields nothing.
    if (std::optional<MediaComposition> mic = TrackMediaEditAsset::applying(
            edits, MediaTrackRole::microphone,
            MediaAssetBuilderLive::build(projectURL, manifest, MediaTrackRole::microphone, manifest.micFile), projectURL,
            manifest.durationSeconds, leadIns.mic, ids))
        sources.microphone = mic->audio;
    return sources;
}

}  // namespace brivel
