// The session handle's cursor sampling: the pointer's position at a steady rate on a thread of
// its own, and the clicks from the X server's button events (or from the sampled button state).
#include "SessionHandleLive.h"

#include "Foundation/FileLog.h"
#include "Platform/PointerSourceLive.h"
#include "Platform/ThreadName.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace brivel {

// MARK: cursor tracking

// Runs on the worker: the pointer's connection and the click monitor wait on the X server, which
// a busy machine makes slow, and the main thread waits on no device.
SessionHandleLive::CursorDevices SessionHandleLive::openCursorDevices(const std::shared_ptr<RecordingSession>& running,
                                                                       const CursorCaptureGeometry& geometry) const {
    CursorDevices devices;
    devices.pointer = dependencies.pointer;
    const std::optional<PointerState> initial = devices.pointer->query();
    // Clicks come from the X server's own button events, on the monitor's thread as they happen:
    // a quick click between two pointer samples is kept, and stamped when it happened.
    devices.clickMonitor = dependencies.buttonMonitor();
    const bool monitored =
        devices.clickMonitor && devices.clickMonitor->start([running, geometry](const PointerButtonEvent& e) {
            const std::optional<NormalizedPoint> point = geometry.normalizedPoint(e.x, e.y);
            if (!point) return;  // outside the captured picture
            running->updateCursor([&](CursorEventAccumulator& cursor, double elapsed) {
                cursor.recordClick(elapsed, point->x, point->y, e.down);
            });
        });
    if (!monitored) {
        devices.clickMonitor.reset();
        devices.polling = std::make_shared<CursorClickPolling>(initial && initial->leftButtonDown);
    }
    return devices;
}

void SessionHandleLive::startCursorTracking(CursorDevices devices) {
    if (!cursorCaptureGeometry || !devices.pointer) {
        FileLog::log("SessionHandleLive.startCursorTracking: no display geometry; cursor track disabled");
        return;
    }
    const CursorCaptureGeometry geometry = *cursorCaptureGeometry;
    const std::shared_ptr<PointerSource> pointer = devices.pointer;
    const std::shared_ptr<CursorClickPolling> polling = devices.polling;
    clickMonitor = std::move(devices.clickMonitor);
    if (!clickMonitor) {
        FileLog::log("SessionHandleLive.startCursorTracking: global click monitor unavailable; using 60 Hz pointer "
                     "button click fallback");
    }
    const std::chrono::milliseconds interval(dependencies.cursorIntervalMs);
    pointerSampler = std::jthread([running = session, geometry, pointer, polling, interval](std::stop_token stop) {
        setCurrentThreadName("session.pointer");
        std::mutex mutex;
        std::condition_variable_any wake;
        for (auto next = std::chrono::steady_clock::now(); !stop.stop_requested();) {
            if (const std::optional<PointerState> state = pointer->query()) {
                const std::optional<NormalizedPoint> point = geometry.normalizedPoint(state->x, state->y);
                const std::optional<bool> click = polling ? polling->update(state->leftButtonDown) : std::nullopt;
                // Outside the captured picture the button state is kept all the same.
                if (point) {
                    running->updateCursor([&](CursorEventAccumulator& cursor, double elapsed) {
                        cursor.recordMove(elapsed, point->x, point->y);
                        if (click) cursor.recordClick(elapsed, point->x, point->y, *click);
                    });
                }
            }
            // Every interval from the first sample on; one that came late is not made up for.
            next = std::max(next + interval, std::chrono::steady_clock::now());
            std::unique_lock lock(mutex);
            wake.wait_until(lock, stop, next, [] { return false; });
        }
    });
}

void SessionHandleLive::stopCursorTracking() {
    if (pointerSampler.joinable()) {
        // Ended on the worker, ahead of whatever the worker does with the take next: a sample
        // under way may still be waiting on the X server.
        pointerSampler.request_stop();
        worker.async([sampler = std::make_shared<std::jthread>(std::move(pointerSampler))] {});
    }
    if (clickMonitor) clickMonitor->stop();
    clickMonitor.reset();
}

}  // namespace brivel
