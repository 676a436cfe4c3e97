#pragma once
// A sound output without a device: it takes the sound at the pace of the monotonic
// clock, 10 ms at a time, on a thread of its own, and its position counts only the
// sound it was given. The player's clock when there is no sound device, and in tests.
//
// stop() does not wait for the thread: it only makes sure `pull` is not called again
// (a pull under way finishes first, which takes microseconds); the thread ends on its own.

#include "AudioOutput.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace brivel {

class AudioOutputNull final : public AudioOutput {
public:
    ~AudioOutputNull() override { stop(); }
    void start(Pull pull) override;
    void stop() override;
    double playedSeconds() const override;

private:
    using Clock = std::chrono::steady_clock;
    struct Run;
    static void run(std::shared_ptr<Run> state);

    std::shared_ptr<Run> current;  // the run started last; shared with its thread
};

}  // namespace brivel
