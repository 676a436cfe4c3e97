#pragma once
// The player's sound through Qt Multimedia's QAudioSink on the default output
// device (PulseAudio underneath). The sink lives on a thread of its own with its own
// event loop: it is made, started, pulled, stopped and destroyed there, so a busy GUI
// thread never starves the device. start() and stop() are called from the owner's
// thread and only post to the sound thread; they never wait for the device, nor for a
// pull under way. Its position is what the device has played, smoothed with the
// monotonic clock between the sink's reports. The sound thread is favoured as far as
// the system allows.

#include "AudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QThread>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

class QAudioSink;

namespace brivel {

class AudioOutputLive final : public AudioOutput {
public:
    AudioOutputLive();
    // Stops and joins the sound thread: it may wait for the device, so owners let go of
    // the output off the GUI thread.
    ~AudioOutputLive() override;
    void start(Pull pull) override;
    void stop() override;
    double playedSeconds() const override;
    // Whether a device could be opened at the last start.
    bool isOpen() const;

private:
    using Clock = std::chrono::steady_clock;
    class PullDevice;
    // On the sound thread.
    void open(std::uint64_t play, const QAudioDevice& output, const QAudioFormat& format);
    void close();
    std::size_t feed(std::uint64_t play, float* samples, std::size_t frames);
    void notePosition(std::uint64_t play);

    QThread thread;
    std::unique_ptr<QObject> home;  // lives on `thread`: the sound thread's work is posted to it
    // The sound thread only.
    std::unique_ptr<PullDevice> device;
    std::unique_ptr<QAudioSink> sink;

    std::mutex feeding;  // guards pull, feedingPlay; never held while a pull runs
    std::shared_ptr<const Pull> pull;
    std::uint64_t feedingPlay = 0;  // the play `pull` belongs to; 0: stopped

    mutable std::mutex mutex;  // guards the fields below
    std::uint64_t plays = 0;   // the current play's number
    double heard = 0;          // seconds heard at `noted`
    Clock::time_point noted{};
    bool running = false;
    bool opened = false;
};

}  // namespace brivel
