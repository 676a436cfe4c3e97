/*
 * Serializes every change to a running take's journal. Each mutator funnels through mutate(),
 * which applies the change, stamps updatedAt and writes the whole journal under one mutex.
 * Recorders' chunk reports merge by track and sequence. At stop, a late-seal handler is handed
 * over first, then the sealed chunks are read, and finally the leftover open entries are settled
 * by finalize(). close() turns every later mutation into a no-op.
 */
#include "RecordingJournalCoordinator.h"

#include "Foundation/FileLog.h"

#include <algorithm>
#include <map>

namespace brivel {
namespace {

// A negative value such as -2.5 gives 0, and 12.0 stays 12.0.
double clampedDuration(double duration) { return duration >= 0 ? duration : 0; }  // NaN gives 0

}  // namespace

RecordingJournalCoordinator::RecordingJournalCoordinator(ProjectStore store, std::filesystem::path projectURL,
                                                         RecordingJournal journal, Now now)
    : store(std::move(store)), projectURL(std::move(projectURL)), now(std::move(now)), journal(std::move(journal)) {}

const char* RecordingJournalCoordinator::baseFile(RecordingTrack track) {
    switch (track) {
    case RecordingTrack::screen:
    case RecordingTrack::systemAudio: return "screen.mp4";
    case RecordingTrack::camera: return "camera.mp4";
    case RecordingTrack::microphone: return "mic.m4a";
    }
    return "screen.mp4";
}

void RecordingJournalCoordinator::mutate(const std::function<void(RecordingJournal&)>& change) {
    std::lock_guard guard(lock);
    // On a closed coordinator the change is neither applied nor written; it is lost, not deferred.
    if (closed) return;
    change(journal);
    // Stamped on every change, including one whose write then fails.
    journal.updatedAt = now();
    try {
        store.updateRecordingJournal(journal, projectURL);
    } catch (const std::exception& e) {
        FileLog::log(std::string("RecordingJournalCoordinator: durable checkpoint failed: ") + e.what());
    }
}

void RecordingJournalCoordinator::report(const TrackChunk& chunk) {
    SealedAfterManifest late;
    mutate([&](RecordingJournal& j) {
        // The handler is copied under the journal lock. On a closed coordinator this lambda never
        // runs, so late stays empty and no handler is called.
        if (chunk.lifecycle == TrackChunkLifecycle::finalized) late = lateSeals;
        for (auto& entry : j.chunks) {
            if (entry.track == chunk.track && entry.sequence == chunk.sequence) {
                entry = chunk;
                return;
            }
        }
        // Sorting only on insertion keeps the list ordered, because a replacement never changes
        // its entry's track or sequence.
        j.chunks.push_back(chunk);
        std::stable_sort(j.chunks.begin(), j.chunks.end(), [](const TrackChunk& a, const TrackChunk& b) {
            const auto ra = rawValue(a.track), rb = rawValue(b.track);
            if (ra != rb) return ra < rb;
            return a.sequence < b.sequence;
        });
    });
    if (late) {
        // Runs after mutate has released `lock`, so journal writes go on while the handler works;
        // lateSealLock keeps concurrent finalized reports from reaching the handler at the same
        // time.
        std::lock_guard guard(lateSealLock);
        late(chunk);
    }
}

void RecordingJournalCoordinator::handOverLateSeals(SealedAfterManifest handler) {
    std::lock_guard guard(lock);
    // Set under the journal lock, so each report either copies the handler inside its mutate or
    // never sees it.
    lateSeals = std::move(handler);
}

void RecordingJournalCoordinator::checkpoint(std::optional<ProjectLifecycle> lifecycle, std::optional<double> duration) {
    mutate([&](RecordingJournal& j) {
        if (lifecycle) j.lifecycle = *lifecycle;
        if (duration) j.durationSeconds = clampedDuration(*duration);
    });
}

void RecordingJournalCoordinator::checkpointAnchors(std::optional<double> sessionStartHostTime,
                                                    std::optional<double> screenStartHostTime,
                                                    std::optional<double> cameraStartHostTime,
                                                    std::optional<double> micStartHostTime) {
    mutate([&](RecordingJournal& j) {
        // Assigned even when absent, so a track without a start time clears any earlier anchor.
        j.sessionStartHostTime = sessionStartHostTime;
        j.screenStartHostTime = screenStartHostTime;
        j.cameraStartHostTime = cameraStartHostTime;
        j.micStartHostTime = micStartHostTime;
    });
}

void RecordingJournalCoordinator::finalize(double duration, const std::vector<TrackStopResult>& results) {
    std::map<std::string, TrackOutcome> outcomes;
    for (const auto& r : results) outcomes.emplace(r.name, r.outcome);  // a duplicate name keeps the first
    mutate([&](RecordingJournal& j) {
        for (auto& entry : j.chunks) {
            if (entry.lifecycle != TrackChunkLifecycle::open) continue;
            // Screen and systemAudio entries both look up "screen.mp4", so a single screen result
            // settles both.
            if (outcomes.count(baseFile(entry.track))) entry.lifecycle = TrackChunkLifecycle::failed;
        }
        j.lifecycle = ProjectLifecycle::finalized;
        j.durationSeconds = clampedDuration(duration);
    });
}

std::vector<TrackChunk> RecordingJournalCoordinator::sealedChunks(RecordingTrack track) {
    std::vector<TrackChunk> sealed;
    {
        // Copied under the lock and sorted after it is released, so the sort never holds up a
        // writer.
        std::lock_guard guard(lock);
        for (const auto& entry : journal.chunks)
            if (entry.track == track && entry.lifecycle == TrackChunkLifecycle::finalized) sealed.push_back(entry);
    }
    std::stable_sort(sealed.begin(), sealed.end(),
                     [](const TrackChunk& a, const TrackChunk& b) { return a.sequence < b.sequence; });
    return sealed;
}

void RecordingJournalCoordinator::markStartupFailure(const std::set<std::string>& failedFiles) {
    mutate([&](RecordingJournal& j) {
        j.lifecycle = ProjectLifecycle::failed;
        for (auto& entry : j.chunks)
            if (failedFiles.count(entry.file)) entry.lifecycle = TrackChunkLifecycle::failed;
    });
}

void RecordingJournalCoordinator::close() {
    std::lock_guard guard(lock);
    closed = true;
    // Dropping the handler releases what it captures once no report in flight still holds a copy.
    lateSeals = nullptr;
}

RecordingJournal RecordingJournalCoordinator::snapshot() {
    std::lock_guard guard(lock);
    // Returned by value under the lock, so the caller gets a consistent copy that later changes do
    // not touch.
    return journal;
}

}  // namespace brivel
