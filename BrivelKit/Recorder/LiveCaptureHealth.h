#pragma once
// The thread-safe health monitor of one running take. Track recorders feed it
// from their own threads through observe(); the recording control ticks it
// every 0.5 s from the main thread and stops it when the take ends.
//
// One lock is held for the whole of every monitor call, including the clock
// read and the free-space update before a tick, so a tick never sees half an
// event. Nothing but the monitor and its clock runs under that lock.

#include "CaptureHealthEvent.h"
#include "CaptureHealthMonitor.h"

#include <mutex>

namespace brivel {

class LiveCaptureHealth {
public:
    // The default clock is wall-clock seconds since 1970. Starts the monitor at once,
    // so every track begins in its recovering window.
    LiveCaptureHealth(const std::vector<CaptureTrack>& tracks, CaptureHealthPolicy policy,
                      CaptureHealthMonitor::NowProvider now = wallClockSeconds);

    void observe(const CaptureHealthEvent& event);  // any thread
    CaptureHealthSnapshot tick(std::optional<std::int64_t> freeBytes, std::optional<double> at = std::nullopt);
    void stop();

    // A reporter to install on a track recorder; it forwards to observe() while this object lives.
    static HealthReporter reporter(const std::shared_ptr<LiveCaptureHealth>& health);

    static double wallClockSeconds();

private:
    std::mutex lock;  // guards monitor
    CaptureHealthMonitor monitor;
};

}  // namespace brivel
