/*
 * Gathers the track chunks and health events that recorders hand to two callbacks, possibly from
 * other threads, behind one mutex, and lets a test read copies or poll for an event kind. The
 * callbacks capture this, so this object must outlive every recorder holding them.
 */
#pragma once
// Collects chunk reports and health events from any thread.

#include "Recorder/CaptureHealthEvent.h"
#include "Project/RecordingJournal.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace brivel::testing {

class ChunkReports {
public:
    ChunkReporter reporter() {
        return [this](const TrackChunk& chunk) {
            std::lock_guard guard(mutex);
            chunks.push_back(chunk);
        };
    }
    HealthReporter healthReporter() {
        return [this](const CaptureHealthEvent& event) {
            std::lock_guard guard(mutex);
            events.push_back(event);
        };
    }
    void clear() {
        std::lock_guard guard(mutex);
        chunks.clear();
        events.clear();
    }
    std::vector<TrackChunk> all() {
        std::lock_guard guard(mutex);
        return chunks;
    }
    // Keeps chunks whose lifecycle is anything but open, in report order.
    std::vector<TrackChunk> sealed() {
        std::lock_guard guard(mutex);
        std::vector<TrackChunk> out;
        for (const auto& c : chunks)
            if (c.lifecycle != TrackChunkLifecycle::open) out.push_back(c);
        return out;
    }
    std::vector<CaptureHealthEvent> health() {
        std::lock_guard guard(mutex);
        return events;
    }
    int count(CaptureHealthEvent::Kind kind) {
        std::lock_guard guard(mutex);
        int n = 0;
        // The comparison adds 1 for each match and 0 otherwise.
        for (const auto& e : events) n += e.kind == kind;
        return n;
    }
    // Events seen before the call count too; zero or negative seconds return false without
    // checking even once.
    bool waitForHealth(CaptureHealthEvent::Kind kind, double seconds) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            if (count(kind) > 0) return true;
            // Polling at 20 ms means a wait can overshoot the deadline by up to one sleep.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    std::mutex mutex;
    std::vector<TrackChunk> chunks;
    std::vector<CaptureHealthEvent> events;
};

}  // namespace brivel::testing
