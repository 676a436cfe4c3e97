#pragma once
// Where the player's sound goes, and the master clock of playback: how much of the
// sound handed to it has been heard.
//
// The output asks for sound through `pull` from a thread of its own choosing (the
// thread that started it for a sink that lives in an event loop): `pull` fills up
// to `frames` interleaved stereo 48 kHz float frames and returns how many it gave,
// fewer when nothing more is ready yet; it must not block.

#include <cstddef>
#include <functional>
#include <memory>

namespace brivel {

class AudioOutput {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int channels = 2;
    using Pull = std::function<std::size_t(float* samples, std::size_t frames)>;

    virtual ~AudioOutput() = default;
    // Starts from position 0. A second start restarts.
    virtual void start(Pull pull) = 0;
    // Stops at once, waiting neither for the output's thread nor for a pull under way: no
    // pull begins after stop() returns (one under way may still finish).
    virtual void stop() = 0;
    // Seconds of sound heard since start, smoothed between the device's reports; any thread.
    virtual double playedSeconds() const = 0;
};

// Makes the output of one play.
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

}  // namespace brivel
