// The session handle's health polling: the take's capture health each interval, the screen
// stall watchdog, and the free space of the take's disk, read on "session.health.disk".
#include "SessionHandleLive.h"

#include "Foundation/FileLog.h"

namespace brivel {

// MARK: health polling

void SessionHandleLive::startHealthPolling() {
    healthTimer.stop();
    pollHealth();
    healthTimer.start();
}

// Each tick hands the health monitor the previous free-space reading (none until the first one
// comes back) and then asks for the next, so the disk is never read on the main thread.
void SessionHandleLive::pollHealth() {
    if (!liveHealth) return;
    const CaptureHealthSnapshot snapshot = liveHealth->tick(freeBytes);
    refreshFreeBytes();

    // While paused the watchdog is reset, so the frames a pause leaves out never count as a stall
    // and the count starts afresh on resume.
    if (session && session->isPaused()) {
        screenStallWatchdog = ScreenStallWatchdog{};
    } else if (screenStallWatchdog.observe(snapshot) && screen) {
        FileLog::log("CaptureHealth: sustained screen stall detected; requesting bounded stream rebuild");
        // The rebuild goes to the recovery queue rather than the worker, so a stop queued
        // meanwhile is not held up; the captured pointer keeps the recorder alive even if the take
        // is detached first.
        recovery.async([recorder = screen] { recorder->recoverStalledStream(); });
    }

    // A line is written only on ticks where some issue started or resolved, followed by every
    // track's status and sample count.
    if (!snapshot.issueTransitions.empty()) {
        std::string line = "CaptureHealth: ";
        for (std::size_t i = 0; i < snapshot.issueTransitions.size(); ++i) {
            const CaptureHealthIssueTransition& t = snapshot.issueTransitions[i];
            if (i) line += ",";
            line += std::string(t.kind == CaptureHealthIssueTransitionKind::started ? "started" : "resolved") + ":" + t.issue.id;
        }
        line += " [";
        for (std::size_t i = 0; i < snapshot.tracks.size(); ++i) {
            const TrackHealthSnapshot& t = snapshot.tracks[i];
            if (i) line += ",";
            line += std::string(rawValue(t.track)) + "=" + std::string(rawValue(t.status)) +
                    "/samples:" + std::to_string(t.sampleCount);
        }
        line += "]";
        FileLog::log(line);
    }
    if (healthSnapshotHandler) healthSnapshotHandler(snapshot);
}

void SessionHandleLive::setHealthSnapshotHandler(HealthSnapshotHandler handler) {
    healthSnapshotHandler = std::move(handler);
    // With a take running, a newly set handler gets a snapshot at once instead of waiting for the
    // next tick.
    if (!liveHealth || !healthSnapshotHandler) return;
    healthSnapshotHandler(liveHealth->tick(freeBytes));
}

void SessionHandleLive::refreshFreeBytes() {
    // At most one reading is under way; with no destination, as between takes, nothing is read.
    if (!healthDestinationURL || freeBytesReading) return;
    freeBytesReading = true;
    diskReading.async([this, destination = *healthDestinationURL] {
        const std::optional<std::int64_t> read = dependencies.availableBytes(destination);
        post([this, destination, read] {
            // Cleared even when the reading is dropped, so the next tick can ask again.
            freeBytesReading = false;
            // A reading for a take that has ended since is dropped.
            if (healthDestinationURL == destination) freeBytes = read;
        });
    });
}

}  // namespace brivel
