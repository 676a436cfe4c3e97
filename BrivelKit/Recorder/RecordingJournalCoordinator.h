#pragma once
// The only writer of a running take's recording.json. Every change (a chunk
// report, a checkpoint, the anchors, a failed start, the settlement at stop) is
// applied to the journal in memory, stamped with the wall-clock time and
// written durably before the next change can begin, so after a crash the file
// shows every chunk that was reported before it.
//
// One mutex is held from before a change until the file is flushed: a
// recorder that reports a chunk waits for any write already under way, and
// writes reach the disk in the order of the changes. Nothing is called under
// the mutex but the store's write, the clock and, after a failed write, the
// file log (which only queues its line). No operation throws: a failed write
// is logged and the change stays in memory, to be written whole by the next
// operation.

#include "Project/ProjectStore.h"
#include "Project/RecordingJournal.h"
#include "TrackStopResult.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brivel {

class RecordingJournalCoordinator {
public:
    using Now = std::function<std::string()>;
    using SealedAfterManifest = std::function<void(const TrackChunk&)>;

    // Writes nothing: the first journal is already on disk.
    RecordingJournalCoordinator(ProjectStore store, std::filesystem::path projectURL, RecordingJournal journal, Now now);

    // Merges one chunk report: it replaces the entry of the same track and
    // sequence in place, or is appended and the list sorted (track raw value,
    // then sequence). The latest report wins, whatever its lifecycle. Once
    // handOverLateSeals() has been called, a report of a finalized chunk is
    // also given to its handler, after the journal is written and outside the
    // journal's lock.
    void report(const TrackChunk& chunk);

    // From now on every finalized chunk report also goes to `handler`: stop
    // calls it before it reads the sealed chunks for project.json, so a chunk
    // whose file finishes after that read still reaches the project. Reports
    // reach the handler one at a time.
    void handOverLateSeals(SealedAfterManifest handler);

    // Sets what is given (a duration below 0 or NaN is written as 0) and writes.
    void checkpoint(std::optional<ProjectLifecycle> lifecycle, std::optional<double> duration);

    // Sets all four anchors (an absent one clears its field) and writes.
    void checkpointAnchors(std::optional<double> sessionStartHostTime, std::optional<double> screenStartHostTime,
                           std::optional<double> cameraStartHostTime, std::optional<double> micStartHostTime);

    // Settles the entries still open, marks the journal finalized with the
    // duration (clamped at 0) and writes. An entry still open at this point was
    // never reported sealed, so it is never called finalized: an open entry of a
    // track that has a result becomes failed, whatever that result. Tracks map
    // to results by their base file ("screen.mp4" for screen and system audio,
    // "camera.mp4", "mic.m4a"); an entry of a track without a result stays open.
    void finalize(double duration, const std::vector<TrackStopResult>& results);

    // The track's finalized entries in sequence order; writes nothing.
    std::vector<TrackChunk> sealedChunks(RecordingTrack track);

    // Marks the journal failed, and failed every entry whose file is in the set, and writes.
    void markStartupFailure(const std::set<std::string>& failedFiles);

    // Drops every later report and change unwritten: the take was cancelled and
    // its package is being removed.
    void close();

    // A copy of the journal as it is in memory.
    RecordingJournal snapshot();

    // The base file whose stop result settles `track`'s entries.
    static const char* baseFile(RecordingTrack track);

private:
    void mutate(const std::function<void(RecordingJournal&)>& change);

    std::mutex lock;  // guards journal, lateSeals, closed and the file write
    std::mutex lateSealLock;  // held while the late-seal handler runs; never with `lock`
    SealedAfterManifest lateSeals;
    bool closed = false;
    const ProjectStore store;
    const std::filesystem::path projectURL;
    const Now now;
    RecordingJournal journal;
};

}  // namespace brivel
