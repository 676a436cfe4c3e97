#pragma once
// Writes the exported sound track: the planned insertions of the system audio,
// the microphone and the narration decoded from their track compositions, time-scaled to their
// output length without changing pitch (FFmpeg's atempo), summed with the mix's
// gains and mutes, and encoded as AAC (48 kHz stereo) into an M4A file exactly
// `duration` seconds long (silence where no insertion plays; anything after is cut).
//
// Decoding honours the encoder priming of AAC files, so chunks join without a
// click or drift. The mix is streamed to the encoder: memory stays bounded by the
// longest insertion, not by the length of the export.

#include "EditModel/AudioMixState.h"
#include "RenderEngine/AudioMixPlanner.h"
#include "RenderEngine/MediaComposition.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace brivel {

struct AudioMixBuilderLive {
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;
    static constexpr std::int64_t bitrate = 192'000;

    struct Sources {
        const CompositionTrack* screenAudio = nullptr;  // none: its insertions are skipped
        const CompositionTrack* mic = nullptr;
        const CompositionTrack* narration = nullptr;  // on edited time, at the microphone's gain
    };

    // Gains and mutes go through AudioMixState::effective; a muted track is silent.
    // Throws RenderError ("could not create audio export session" when the encoder or the
    // file cannot be set up) or RenderCancelled. No file is left behind on failure.
    static void write(const std::vector<AudioInsertion>& insertions, const Sources& sources,
                      const AudioMixState& settings, double duration, const std::filesystem::path& output,
                      const std::function<bool()>& isCancelled = {});

    // The samples (interleaved stereo, 48 kHz; a mono file plays at full level on both
    // sides) a track plays over file time
    // [fileStart, fileStart + duration): round(duration x 48000) frames, silent where
    // the track has no media or a file cannot be read.
    static std::vector<float> readTrack(const CompositionTrack& track, double fileStart, double duration);

    // readTrack for a caller that reads one track piece after piece (playback): the last
    // few files decoded are kept between reads instead of being decoded for each piece.
    class TrackReader {
    public:
        TrackReader();
        ~TrackReader();
        std::vector<float> read(const CompositionTrack& track, double fileStart, double duration);

    private:
        struct Cache;
        std::unique_ptr<Cache> cache;
    };

    // Interleaved stereo samples played `speed` times as fast, pitch kept:
    // round(frames / speed) frames. Speed is clamped to 0.25 ... 4.
    static std::vector<float> changeTempo(const std::vector<float>& samples, double speed);
};

}  // namespace brivel
