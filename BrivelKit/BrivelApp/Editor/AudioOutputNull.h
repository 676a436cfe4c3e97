#pragma once
// A sound output without a device: it takes the sound at the pace of the monotonic
// clock, 10 ms at a time, on a thread of its own, and its position counts only the
// sound it was given. The player's clock when there is no sound device, and in tests.
//
// stop() waits for nothing: no pull begins after it, a pull under way may finish but what
// it gives is not heard, and the thread then ends on its own. Destroying the output joins
// the thread, so the thread never outlives it; owners let go of it off the GUI thread.

#include "AudioOutput.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace brivel {

class AudioOutputNull final : public AudioOutput {
public:
    ~AudioOutputNull() override;
    void start(Pull pull) override;
    void stop() override;
    double playedSeconds() const override;

private:
    using Clock = std::chrono::steady_clock;
    void run(std::stop_token stop, Pull pull);  // the output's thread only

    mutable std::mutex mutex;       // guards the fields below; never held across a pull
    double heardUntilLastPull = 0;  // seconds given before the last pull
    double lastPullLength = 0;      // seconds the last pull gave
    Clock::time_point lastPull = Clock::now();
    std::mutex paceMutex;  // only for waiting out the pace
    std::condition_variable_any wake;
    std::jthread thread;  // last member: stopped first
};

}  // namespace brivel
