#pragma once
// The player's sound through Qt Multimedia's QAudioSink on the default output
// device (PulseAudio underneath). The sink pulls from the thread that started it,
// which needs a running event loop (the GUI thread). Its position is what the sink
// has handed to the device minus what still waits in its buffer, smoothed with the
// monotonic clock between the sink's reports.

#include "AudioOutput.h"

#include <QAudioSink>
#include <QIODevice>

#include <chrono>
#include <memory>
#include <mutex>

namespace brivel {

class AudioOutputLive final : public AudioOutput {
public:
    AudioOutputLive();
    ~AudioOutputLive() override;
    void start(Pull pull) override;
    void stop() override;
    double playedSeconds() const override;
    // Whether a device could be opened at the last start.
    bool isOpen() const { return sink != nullptr; }

private:
    using Clock = std::chrono::steady_clock;
    class PullDevice;
    // On the sink's thread, at every pull: where the device stands now.
    void notePosition();

    std::unique_ptr<PullDevice> device;
    std::unique_ptr<QAudioSink> sink;  // the starting thread only
    mutable std::mutex mutex;          // guards the three fields below
    double heard = 0;                  // seconds heard at `noted`
    Clock::time_point noted{};
    bool running = false;
};

}  // namespace brivel
