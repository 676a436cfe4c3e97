#pragma once
// The playback engine the application plays with: the media from ScreenPlaybackAssetBuilder,
// the pictures from PlaybackFrameRenderer, the sound from PlaybackAudioRenderer and the
// envelopes from MicSampleReader.

#include "Playback.h"

namespace brivel {

class PlaybackLive final : public Playback {
public:
    PlaybackSources sources(const std::filesystem::path& projectURL, const ProjectManifest& manifest,
                            const EditState& state) override;
    std::unique_ptr<PlaybackPictures> pictures(PlaybackPictures::Media media, EditState state, int width, int height,
                                               PlaybackPictures::OnFrame onFrame,
                                               PlaybackPictures::Monotonic monotonic) override;
    std::shared_ptr<PlaybackSound> sound(const EditState& state, const ProjectManifest& manifest,
                                         const PlaybackSources& media, const std::filesystem::path& projectURL,
                                         double startEdited, double rate, AudioMixState mix) override;
    Envelope micEnvelope(const std::filesystem::path& file, std::stop_token stop) override;
};

}  // namespace brivel
