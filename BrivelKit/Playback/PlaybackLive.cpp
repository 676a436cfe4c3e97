/*
 * Binds each call of the playback interface to its concrete part: the sources are built with an id
 * generator made for that call alone, the pictures by a frame renderer, the sound by an audio
 * renderer whose program is worked out from the edit, and the mic envelope by the sample reader,
 * which the stop token can end.
 */
#include "PlaybackLive.h"

#include "MicSampleReader.h"
#include "PlaybackAudioRenderer.h"
#include "PlaybackFrameRenderer.h"

#include "Foundation/IdGenerator.h"

#include <utility>

namespace brivel {

PlaybackSources PlaybackLive::sources(const std::filesystem::path& projectURL, const ProjectManifest& manifest,
                                      const EditState& state) {
    IdGeneratorLive ids;
    return ScreenPlaybackAssetBuilder::sources(projectURL, manifest, state, ids);
}

std::unique_ptr<PlaybackPictures> PlaybackLive::pictures(PlaybackPictures::Media media, EditState state, int width,
                                                         int height, PlaybackPictures::OnFrame onFrame,
                                                         PlaybackPictures::Monotonic monotonic) {
    // The composers argument is left at 0, so the renderer chooses from the machine how many
    // frames it draws side by side while playing.
    return std::make_unique<PlaybackFrameRenderer>(std::move(media), std::move(state), width, height,
                                                   std::move(onFrame), std::move(monotonic));
}

std::shared_ptr<PlaybackSound> PlaybackLive::sound(const EditState& state, const ProjectManifest& manifest,
                                                   const PlaybackSources& media,
                                                   const std::filesystem::path& projectURL, double startEdited,
                                                   double rate, AudioMixState mix) {
    // The program is worked out anew for each sound asked for.
    return std::make_shared<PlaybackAudioRenderer>(
        PlaybackAudioRenderer::Program::forEdit(state, manifest, media, projectURL), startEdited, rate, mix);
}

Playback::Envelope PlaybackLive::micEnvelope(const std::filesystem::path& file, std::stop_token stop) {
    return MicSampleReader::readSamples(file, std::move(stop));
}

}  // namespace brivel
