/*
 * Wraps one CaptureHealthMonitor in a mutex so recorder threads can feed it events while the
 * control ticks and stops it; reporter() hands out a callback that holds the wrapper only weakly.
 */
#include "LiveCaptureHealth.h"

#include <chrono>

namespace brivel {

LiveCaptureHealth::LiveCaptureHealth(const std::vector<CaptureTrack>& tracks, CaptureHealthPolicy policy,
                                     CaptureHealthMonitor::NowProvider now)
    : monitor(tracks, std::move(policy), std::move(now)) {
    monitor.start();
}

// Seconds since the Unix epoch as a double, read from the system clock.
double LiveCaptureHealth::wallClockSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void LiveCaptureHealth::observe(const CaptureHealthEvent& event) {
    std::lock_guard guard(lock);
    using Kind = CaptureHealthEvent::Kind;
    // Each event kind maps to exactly one monitor call; a sample event records a count of one
    // along with its amount.
    switch (event.kind) {
    case Kind::heartbeat: monitor.recordHeartbeat(event.track); break;
    case Kind::sample: monitor.recordSample(event.track, 1, event.amount); break;
    case Kind::dropped: monitor.recordDroppedSamples(event.track, event.amount); break;
    case Kind::failed: monitor.fail(event.track, event.message); break;
    case Kind::connected: monitor.setConnected(event.isConnected, event.track); break;
    case Kind::audioLevel: monitor.setAudioLevel(event.level, event.track); break;
    }
}

CaptureHealthSnapshot LiveCaptureHealth::tick(std::optional<std::int64_t> freeBytes, std::optional<double> at) {
    std::lock_guard guard(lock);
    monitor.updateFreeBytes(freeBytes);
    // With no explicit time, the monitor's own clock is read under the same lock as the tick.
    return monitor.tick(at ? *at : monitor.now());
}

void LiveCaptureHealth::stop() {
    std::lock_guard guard(lock);
    monitor.stop();
}

HealthReporter LiveCaptureHealth::reporter(const std::shared_ptr<LiveCaptureHealth>& health) {
    std::weak_ptr<LiveCaptureHealth> weak = health;
    // The weak reference keeps an installed reporter from extending this object's life; once it is
    // destroyed, events are silently dropped.
    return [weak](const CaptureHealthEvent& event) {
        if (auto strong = weak.lock()) strong->observe(event);
    };
}

}  // namespace brivel
