#include "AudioCaptureClock.h"

#include <algorithm>
#include <vector>

namespace brivel {

namespace {

Nanoseconds framesDuration(std::int64_t frames, int sampleRate) {
    return frames / sampleRate * nanosecondsPerSecond + frames % sampleRate * nanosecondsPerSecond / sampleRate;
}

}  // namespace

Nanoseconds AudioCaptureClock::originOf(const Snapshot& snapshot, int sampleRate) {
    return snapshot.instant - framesDuration(snapshot.writtenFrames, sampleRate) - snapshot.latency;
}

void AudioCaptureClock::add(const Snapshot& snapshot) {
    // A source that delivered nothing since the last snapshot (none yet, or
    // suspended) says nothing about where its next frames are captured.
    if (snapshot.writtenFrames <= lastWrittenFrames) return;
    lastWrittenFrames = snapshot.writtenFrames;
    window.push_back({snapshot.instant, originOf(snapshot, options.sampleRate)});
    while (window.front().instant < snapshot.instant - options.window) window.pop_front();
    if (window.size() == 1) {
        // The first snapshot, or the first after more than the window without frames:
        // the figures from before tell nothing about the frames from now on.
        counted = 0;
        origin.reset();
    }
    if (++counted < options.settledSnapshots) return;
    std::vector<Nanoseconds> origins;
    origins.reserve(window.size());
    for (const Counted& kept : window) origins.push_back(kept.origin);
    // The earliest but one: a single stray early figure moves nothing.
    const auto edge = origins.begin() + (origins.size() > 1 ? 1 : 0);
    std::nth_element(origins.begin(), edge, origins.end());
    origin = *edge;
}

Nanoseconds AudioCaptureClock::captureTime(std::int64_t frame) const {
    return origin.value_or(Nanoseconds(0)) + framesDuration(frame, options.sampleRate);
}

}  // namespace brivel
