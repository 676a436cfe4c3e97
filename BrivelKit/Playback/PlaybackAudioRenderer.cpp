/*
 * Makes the playback sound ahead of the output. The constructor starts a worker that renders
 * blocks of blockSeconds of edited time into `ready`, an interleaved stereo queue, and pauses once
 * readyAhead seconds of output are queued. pull() takes frames from the front and moves readyFrom
 * on. startAt() drops queued sound before a given edited time, or empties the queue and restarts
 * it there. readyFrom and readyUntil bracket the queued sound in edited seconds, with one output
 * second covering `rate` edited seconds. Every shared field sits under `mutex`, and `wake` rouses
 * the worker whenever room frees up, the start moves, or destruction begins.
 */
#include "PlaybackAudioRenderer.h"

#include "RenderEngine/AudioMixBuilderLive.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>

namespace brivel {

// A negative start becomes 0. A rate that is not finite or not positive becomes 1, and any other
// rate is clamped to [0.25, 4], so 8 plays at 4.
PlaybackAudioRenderer::PlaybackAudioRenderer(Program programToPlay, double start, double playbackRate,
                                             AudioMixState initialMix, std::function<void()> readyHook)
    : program(std::move(programToPlay)), startEdited(std::max(0.0, start)),
      rate(std::isfinite(playbackRate) && playbackRate > 0 ? std::clamp(playbackRate, 0.25, 4.0) : 1.0),
      onReady(std::move(readyHook)), mix(AudioMixState::effective(initialMix)), readyFrom(startEdited),
      readyUntil(startEdited) {
    // Started in the body, after every member the worker reads has been initialised.
    thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

// The jthread is the last member, so it is destroyed first and joins the worker before the queue
// and mutex go away.
PlaybackAudioRenderer::~PlaybackAudioRenderer() {
    thread.request_stop();
    wake.notify_all();
}

// Applies from the next block the worker begins; sound already queued keeps the gains it was made
// with.
void PlaybackAudioRenderer::setMix(const AudioMixState& newMix) {
    std::lock_guard lock(mutex);
    mix = AudioMixState::effective(newMix);
}

std::optional<double> PlaybackAudioRenderer::startAt(double edited) {
    std::optional<double> from;
    {
        std::lock_guard lock(mutex);
        // A block being rendered now started at the old readyUntil, so the worker discards it on
        // its return; the queue stays empty and nothing is returned yet.
        if (edited >= readyUntil) {
            // Beyond what is made: the next block begins there (one being made now is dropped).
            ready.clear();
            readyFrom = readyUntil = edited;
        } else if (edited > readyFrom) {
            // Edited seconds become output frames by dividing by rate: readyFrom 10.0, edited 10.5
            // and rate 2 give 0.25 s, or 12000 frames at 48000 Hz, capped at the frames queued
            // (two floats each).
            const auto frames = static_cast<std::size_t>(std::llround((edited - readyFrom) / rate * sampleRate));
            const std::size_t dropped = std::min(frames, ready.size() / 2);
            ready.erase(ready.begin(), ready.begin() + static_cast<std::ptrdiff_t>(dropped * 2));
            // Advanced by the frames actually dropped rather than set to `edited`, so readyFrom
            // stays on the sample grid.
            readyFrom += static_cast<double>(dropped) / sampleRate * rate;
        }
        if (!ready.empty()) from = readyFrom;
    }
    wake.notify_all();
    return from;
}

// Returns fewer frames than asked, down to zero, when the queue runs short; the caller handles the
// rest. Taking 480 frames moves readyFrom by 0.01 × rate edited seconds.
std::size_t PlaybackAudioRenderer::pull(float* samples, std::size_t frames) {
    std::size_t given = 0;
    {
        std::lock_guard lock(mutex);
        given = std::min(frames, ready.size() / 2);
        std::copy_n(ready.begin(), given * 2, samples);
        ready.erase(ready.begin(), ready.begin() + static_cast<std::ptrdiff_t>(given * 2));
        readyFrom += static_cast<double>(given) / sampleRate * rate;
    }
    wake.notify_all();
    return given;
}

PlaybackAudioRenderer::Program PlaybackAudioRenderer::Program::forEdit(const EditState& state,
                                                                      ProjectManifest manifest,
                                                                      const PlaybackSources& media,
                                                                      const std::filesystem::path& projectURL) {
    // A microphone replaced without a recorded one still gets microphone ranges.
    if (media.microphone && !manifest.micFile && !manifest.hasChunkTimeline(MediaTrackRole::microphone))
        manifest.micFile = "edited-microphone.m4a";
    const RenderPlan plan = RenderPlan::make(
        state, manifest, TrackLeadIns{media.screen.leadIn, media.cameraLeadIn, media.micLeadIn});
    Program program;
    program.narration = AudioMixPlanner::narration(state.trackMediaEdits.value_or(std::vector<TrackMediaEdit>{}),
                                                   state.segments, projectURL);
    program.insertions = AudioMixPlanner::insertions(plan, state.segments, program.narration);
    program.screenAudio = media.screen.asset.audio;
    program.microphone = media.microphone;
    program.editedDuration = plan.editedDuration;
    return program;
}

std::vector<float> PlaybackAudioRenderer::render(const Program& program, double from, double seconds, double rate,
                                                 const AudioMixState& mixState) {
    StreamingTrackReader reader;
    return render(program, from, seconds, rate, mixState, reader);
}

// Each insertion overlapping edited [from, from + seconds × rate) is read from its track,
// stretched to its output length and added with its gain. From 10, 0.1 s and rate 2 cover 10 to
// 10.2, or 4800 frames; an insertion at 10.1 with duration 10 and outputDuration 5 gives fileRate
// 2, a 0.2 s read, speed 4 and a write offset of 2400 frames.
std::vector<float> PlaybackAudioRenderer::render(const Program& program, double from, double seconds, double rate,
                                                 const AudioMixState& mixState, StreamingTrackReader& reader) {
    const auto frames = static_cast<std::size_t>(std::llround(seconds * sampleRate));
    std::vector<float> out(frames * 2, 0.0f);
    const double to = from + seconds * rate;
    const AudioMixState mix = AudioMixState::effective(mixState);
    for (const AudioInsertion& insertion : program.insertions) {
        // Everything but system audio, narration included, takes the microphone gain and mute.
        const bool isMic = insertion.track != AudioTrackKind::screenAudio;  // the narration too
        const CompositionTrack* track = &program.screenAudio;
        if (insertion.track == AudioTrackKind::mic) track = program.microphone ? &*program.microphone : nullptr;
        if (insertion.track == AudioTrackKind::narration) track = &program.narration;
        if (!track || track->isEmpty()) continue;
        const double gain = insertion.muted ? 0
                            : isMic ? (mix.microphoneMuted ? 0 : mix.microphoneGain)
                                    : (mix.systemMuted ? 0 : mix.systemGain);
        if (gain == 0) continue;
        const double a = std::max(from, insertion.at);
        const double b = std::min(to, insertion.at + insertion.outputDuration);
        // Skips insertions with no overlap and those of zero output length, which would divide by
        // zero below.
        if (!(a < b) || !(insertion.outputDuration > 0)) continue;
        const double fileRate = insertion.duration / insertion.outputDuration;  // file seconds per edited second
        const double fileStart = insertion.fileStart + (a - insertion.at) * fileRate;
        const double fileLength = (b - a) * fileRate;
        std::vector<float> piece = reader.read(*track, fileStart, fileLength);
        const double outputLength = (b - a) / rate;
        const double speed = fileLength / outputLength;
        // Pieces within 0.1% of natural speed are added as read.
        if (std::abs(speed - 1) > 1e-3) piece = AudioMixBuilderLive::changeTempo(piece, speed);
        const auto offset = static_cast<std::size_t>(std::llround((a - from) / rate * sampleRate));
        // Clipped to the block's end, and to the piece's length when the reader returns less.
        const std::size_t count = std::min(piece.size() / 2, frames > offset ? frames - offset : 0);
        // Insertions overlapping in time are summed.
        for (std::size_t i = 0; i < count * 2; ++i) out[offset * 2 + i] += static_cast<float>(piece[i] * gain);
    }
    return out;
}

void PlaybackAudioRenderer::run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "sound-render");
    bool announced = false;
    StreamingTrackReader reader;  // files are read on from block to block, not decoded whole
    while (!stop.stop_requested()) {
        AudioMixState currentMix;
        double from = 0;  // edited time of this block
        {
            std::unique_lock lock(mutex);
            // Sleeps while at least readyAhead seconds are queued: 0.5 × 48000 × 2 = 48000 floats.
            // It also wakes on a stop request.
            wake.wait(lock, stop, [&] { return ready.size() < readyAhead * sampleRate * 2; });
            if (stop.stop_requested()) return;
            currentMix = mix;
            from = readyUntil;
        }
        // Rendered outside the lock, so pull() and startAt() never wait on file reads.
        std::vector<float> block = render(program, from, blockSeconds, rate, currentMix, reader);
        {
            std::lock_guard lock(mutex);
            // startAt() moved readyUntil while this block was made, so the block no longer follows
            // the queue.
            if (from != readyUntil) continue;  // the sound was started further on meanwhile
            ready.insert(ready.end(), block.begin(), block.end());
            // Advances by the frames made: 4800 frames are 0.1 s of output, or 0.1 × rate edited
            // seconds.
            readyUntil = from + static_cast<double>(block.size() / 2) / sampleRate * rate;
        }
        // Runs once, on the worker, after the first block is queued and outside the lock.
        if (!announced) {
            announced = true;
            if (onReady) onReady();
        }
    }
}

}  // namespace brivel
