#pragma once
// The sound of playback, made ahead of the output on a thread of its own: from an
// edited time onwards, the exporter's audio insertions (one per kept segment and
// track, at the segment's speed, muted segments silent) read from the system-audio
// and microphone compositions and the narration (voice-overs at edited speed),
// scaled to the playback rate without changing pitch, and summed with the mix's
// gains. Cuts cost nothing: the sound is made on the edited timeline, so it runs
// straight on across them.
//
// pull() hands out what is ready (any thread, never blocks); the worker keeps about
// half a second ready. The mix may change while playing; the insertions may not
// (a new edit makes a new renderer).

#include "EditModel/AudioMixState.h"
#include "EditModel/EditState.h"
#include "EditModel/ProjectManifest.h"
#include "Playback.h"
#include "ScreenPlaybackAssetBuilder.h"
#include "StreamingTrackReader.h"

#include "RenderEngine/AudioMixPlanner.h"
#include "RenderEngine/MediaComposition.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace brivel {

class PlaybackAudioRenderer final : public PlaybackSound {
public:
    static constexpr int sampleRate = 48000;
    static constexpr double blockSeconds = 0.1;
    static constexpr double readyAhead = 0.5;

    struct Program {
        std::vector<AudioInsertion> insertions;
        CompositionTrack screenAudio;              // empty: no system audio
        std::optional<CompositionTrack> microphone;
        CompositionTrack narration;                // on edited time; empty: none
        double editedDuration = 0;                 // silence after it

        // What the player plays of `state` over the project's media, as the export mixes it.
        static Program forEdit(const EditState& state, ProjectManifest manifest, const PlaybackSources& media,
                               const std::filesystem::path& projectURL);
    };

    // `onReady` runs once, on the worker, when the first block is ready.
    PlaybackAudioRenderer(Program program, double startEdited, double rate, AudioMixState mix,
                          std::function<void()> onReady = {});
    ~PlaybackAudioRenderer() override;

    void setMix(const AudioMixState& mix) override;
    // Drops the sound before edited time `edited`, made or not yet made (the sound joining a
    // clock that already runs). The edited time the next pull starts at, when sound from
    // there is ready; nothing while it is still being made. Any thread, never blocks.
    std::optional<double> startAt(double edited) override;
    // Up to `frames` stereo frames of what is ready; the count given.
    std::size_t pull(float* samples, std::size_t frames) override;
    // The edited time reached after `seconds` of output from the start.
    double editedTime(double outputSeconds) const { return startEdited + outputSeconds * rate; }

    // The samples of edited time [from, from + seconds x rate) at `rate`, `seconds` long. For tests.
    static std::vector<float> render(const Program& program, double from, double seconds, double rate,
                                     const AudioMixState& mix);
    // The same, reading through `reader`, which reads on in its files between calls.
    static std::vector<float> render(const Program& program, double from, double seconds, double rate,
                                     const AudioMixState& mix, StreamingTrackReader& reader);

private:
    void run(std::stop_token stop);

    const Program program;
    const double startEdited;
    const double rate;
    std::function<void()> onReady;
    std::mutex mutex;  // guards mix, ready, readyFrom, readyUntil
    std::condition_variable_any wake;
    AudioMixState mix;
    std::deque<float> ready;
    double readyFrom = 0;   // edited time of the first sample ready
    double readyUntil = 0;  // edited time after the last one: where the next block begins
    std::jthread thread;  // last member: stopped first
};

}  // namespace brivel
