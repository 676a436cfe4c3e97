#pragma once
// An audio capture that opens its input ahead of the take.
//
// A capture gives a block its time only after some 0.2 s of the sound
// server's timing reports, so a track that opens its input when the take
// starts waits that long for its first sound, and the take with it. warm()
// opens the input early and drops what it delivers; a start() with the same
// options then takes the running input over, and its next block arrives
// already timed. The take gets the blocks captured from its start() on, as
// from an input opened then: blocks still held back for their times when it
// starts, captured before it, are dropped too. A start() with other options, or one after the warm input
// failed to open or lost its device, opens the input anew and reports what is
// wrong as a cold start would.
//
// Threads: warm() returns at once and opens the input on the queue
// "recorder.audio.warmUp"; start() and stop() run there too, so they wait for
// a warm-up under way. Blocks and losses are handed on from the capture
// thread, with no lock held.

#include "Foundation/SerialQueue.h"
#include "Platform/AudioCapture.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace brivel {

class WarmAudioCapture final : public AudioCapture {
public:
    using Clock = std::function<Nanoseconds()>;  // the capture times' clock

    explicit WarmAudioCapture(std::shared_ptr<AudioCapture> inner, Clock clock = monotonicNanoseconds);
    ~WarmAudioCapture() override;
    WarmAudioCapture(const WarmAudioCapture&) = delete;
    WarmAudioCapture& operator=(const WarmAudioCapture&) = delete;

    // Opens the input in the background unless it is open already.
    void warm(const Options& options);
    void start(const Options& options, OnSamples onSamples, OnLost onLost) override;
    void stop() override;

private:
    struct Consumer {
        OnSamples onSamples;
        OnLost onLost;
    };

    void open(const Options& options);  // queue
    void deliver(MediaSample sample);   // capture thread
    void lose(const std::string& reason);  // capture thread

    const std::shared_ptr<AudioCapture> inner;
    const Clock clock;

    std::mutex consumerLock;  // guards the three fields below
    std::shared_ptr<const Consumer> consumer;  // none: blocks are dropped
    std::optional<Nanoseconds> takenOverAt;    // blocks captured before it are dropped
    bool lostWhileWarm = false;

    // Queue only.
    bool isOpen = false;
    std::optional<Options> warmOptions;  // while warm and not yet taken over

    SerialQueue queue{"recorder.audio.warmUp"};  // last: drained before the fields above go
};

}  // namespace brivel
