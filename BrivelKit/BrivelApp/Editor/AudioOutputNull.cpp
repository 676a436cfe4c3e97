#include "AudioOutputNull.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <thread>
#include <vector>

namespace brivel {

struct AudioOutputNull::Run {
    explicit Run(Pull p) : pull(std::move(p)) {}
    const Pull pull;
    std::mutex pulling;  // held while `pull` runs; stop() takes it to know no pull follows
    bool stopped = false;
    std::condition_variable_any wake;
    mutable std::mutex mutex;       // guards the three fields below
    double heardUntilLastPull = 0;  // seconds given before the last pull
    double lastPullLength = 0;      // seconds the last pull gave
    Clock::time_point lastPull = Clock::now();
};

void AudioOutputNull::start(Pull pull) {
    stop();
    current = std::make_shared<Run>(std::move(pull));
    std::thread([state = current] { run(state); }).detach();
}

void AudioOutputNull::stop() {
    if (!current) return;
    {
        std::lock_guard lock(current->pulling);
        current->stopped = true;
    }
    current->wake.notify_all();
    // The position stays readable after the stop: the state lives on with this output.
}

double AudioOutputNull::playedSeconds() const {
    if (!current) return 0;
    std::lock_guard lock(current->mutex);
    const double since = std::chrono::duration<double>(Clock::now() - current->lastPull).count();
    return current->heardUntilLastPull + std::clamp(since, 0.0, current->lastPullLength);
}

void AudioOutputNull::run(std::shared_ptr<Run> state) {
    pthread_setname_np(pthread_self(), "sound-null");
    constexpr std::size_t framesPerPull = sampleRate / 100;
    std::vector<float> buffer(framesPerPull * channels);
    Clock::time_point due = Clock::now();
    std::unique_lock pulling(state->pulling);
    while (!state->stopped) {
        const std::size_t given = state->pull(buffer.data(), framesPerPull);
        const Clock::time_point now = Clock::now();
        {
            std::lock_guard lock(state->mutex);
            state->heardUntilLastPull += state->lastPullLength;
            state->lastPullLength = static_cast<double>(given) / sampleRate;
            state->lastPull = now;
        }
        due += std::chrono::microseconds(given > 0 ? given * 1'000'000 / sampleRate : 2'000);
        if (due < now - std::chrono::milliseconds(50)) due = now;  // never race to catch up after a stall
        // Waiting releases `pulling`, so stop() never waits out the pace.
        state->wake.wait_until(pulling, due, [&] { return state->stopped; });
    }
}

}  // namespace brivel
