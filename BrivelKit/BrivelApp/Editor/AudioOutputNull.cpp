#include "AudioOutputNull.h"

#include <pthread.h>

#include <algorithm>
#include <vector>

namespace brivel {

AudioOutputNull::~AudioOutputNull() {
    stop();
    // The thread is joined as its member goes.
}

void AudioOutputNull::start(Pull pull) {
    stop();
    if (thread.joinable()) thread.join();  // a restart: the run before ends first
    {
        std::lock_guard lock(mutex);
        heardUntilLastPull = 0;
        lastPullLength = 0;
        lastPull = Clock::now();
    }
    thread = std::jthread([this, pull = std::move(pull)](std::stop_token stop) { run(stop, pull); });
}

void AudioOutputNull::stop() {
    // Asked under the lock, so a pull under way either counted before this or never does; it
    // also wakes the pace's wait.
    std::lock_guard lock(mutex);
    thread.request_stop();
    // The position stays readable after the stop.
}

double AudioOutputNull::playedSeconds() const {
    std::lock_guard lock(mutex);
    const double since = std::chrono::duration<double>(Clock::now() - lastPull).count();
    return heardUntilLastPull + std::clamp(since, 0.0, lastPullLength);
}

void AudioOutputNull::run(std::stop_token stop, Pull pull) {
    pthread_setname_np(pthread_self(), "sound-null");
    constexpr std::size_t framesPerPull = sampleRate / 100;
    std::vector<float> buffer(framesPerPull * channels);
    Clock::time_point due = Clock::now();
    while (true) {
        {
            std::lock_guard lock(mutex);
            if (stop.stop_requested()) return;
        }
        // Without the lock: the pull may read the position.
        const std::size_t given = pull(buffer.data(), framesPerPull);
        const Clock::time_point now = Clock::now();
        {
            std::lock_guard lock(mutex);
            if (stop.stop_requested()) return;  // stopped during the pull: that sound is not heard
            heardUntilLastPull += lastPullLength;
            lastPullLength = static_cast<double>(given) / sampleRate;
            lastPull = now;
        }
        due += std::chrono::microseconds(given > 0 ? given * 1'000'000 / sampleRate : 2'000);
        if (due < now - std::chrono::milliseconds(50)) due = now;  // never race to catch up after a stall
        std::unique_lock pace(paceMutex);
        wake.wait_until(pace, stop, due, [] { return false; });
    }
}

}  // namespace brivel
