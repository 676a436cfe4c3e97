#pragma once
// One take from its first byte on disk to its last: creates the package and
// its first journal, starts the screen, camera and microphone recorders
// together (all or nothing), measures the recorded time without pauses,
// pauses and resumes every track with a crash-safe checkpoint of the cursor
// track and the journal, and at stop turns what the recorders sealed into the
// finished project with a verdict on the take.
//
// Threads. start(), pause(), resume(), stop() and cancel() block for their
// work; the caller runs them one at a time on a worker thread, never two at
// once. elapsed(), isPaused(), updateCursor(), cursor(),
// updateCameraBackground() and the last-latency/last-warning reads may come
// from any thread (the main thread's cursor timer) while one of those runs:
// one mutex guards the session's state and is never held while a recorder,
// the store or the journal is called. Chunk reports never touch the session:
// each recorder's reporter holds the journal coordinator weakly and hands it
// every chunk.
//
// Track stops, in the roll-back of a failed start as at stop and cancel, run
// inside a stop stage of `trackStopLimitSeconds` each, so a recorder that
// honours its stop token cannot hold the session longer than that.

#include "CursorEventAccumulator.h"
#include "HostClock.h"
#include "Project/ProjectStore.h"
#include "RecordingConfiguration.h"
#include "RecordingJournalCoordinator.h"
#include "RecordingOutcomeAggregator.h"
#include "TrackRecorder.h"

#include "Foundation/IdGenerator.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

class RecordingSession {
public:
    using Now = std::function<std::string()>;

    // What tests (and only tests) replace.
    struct Environment {
        HostClockSource clock = HostClock::now;  // every session time stamp; the recorders' host clock
        Now now = currentIsoTime;                // wall-clock stamps of the journal and the manifest
        std::shared_ptr<IdGenerator> ids;        // the take's identity; IdGeneratorLive when empty
        double trackStopLimitSeconds = 6.0;      // the stop stage of each track
    };

    RecordingSession(ProjectStore store, RecordingTracks tracks, RecordingConfiguration configuration,
                     std::optional<CameraLayer> initialCameraLayer, std::optional<CursorLayer> initialCursorLayer,
                     Environment environment);
    RecordingSession(ProjectStore store, RecordingTracks tracks, RecordingConfiguration configuration,
                     std::optional<CameraLayer> initialCameraLayer, std::optional<CursorLayer> initialCursorLayer);
    RecordingSession(const RecordingSession&) = delete;
    RecordingSession& operator=(const RecordingSession&) = delete;

    // Creates the package with its first journal, edit state and empty cursor
    // track, then starts every track concurrently. When a track fails to start,
    // the started ones are stopped again (each within the stop stage), the
    // journal is marked failed and the first failure (in completion order) is
    // rethrown; the package stays for crash recovery. A failure to create the
    // package is thrown before any track is touched.
    void start(const std::filesystem::path& projectURL, Dimensions dimensions);

    // Recorded seconds without pauses; 0 before a successful start and after cancel.
    double elapsed() const;

    // Ignored unless recording and not paused / unless paused. Each pauses (resumes)
    // every track in active order, then writes cursor.json and the journal.
    void pause();
    void resume();
    bool isPaused() const;

    // The caller feeds cursor events under the session's lock; `update` gets the
    // accumulator and elapsed() read under the same lock, to stamp the events with.
    // It must not call back into the session.
    void updateCursor(const std::function<void(CursorEventAccumulator& cursor, double elapsed)>& update);
    CursorEventAccumulator cursor() const;

    // The background effect the camera bubble gets in the project's first edit state.
    void updateCameraBackground(const std::optional<CameraBackgroundEffect>& effect);
    std::optional<CameraLayer> initialCameraLayer() const;

    // Stops every track (screen, camera, microphone, each within the stop stage),
    // writes project.json with the chunked media tracks, a fresh edit.json and
    // cursor.json, and returns the package. A partial take returns normally with
    // lastStopVerdict() and lastStopWarning() set; a take whose every track failed throws
    // RecordingError::writerFailed and leaves the journal finalizing for recovery.
    // Throws RecordingError::writerFailed("not started") before any start.
    std::filesystem::path stop();

    // Stops every track, all at once since nothing of the take is kept (each within
    // the stop stage), removes the package and forgets the take.
    void cancel();

    std::optional<double> lastStartLatencyMillis() const;
    // The verdict of the last stop when it was partial, else none.
    std::optional<RecordingStopVerdict> lastStopVerdict() const;
    // Its warning, in the engine's words (for logs and the developer tool).
    std::optional<std::string> lastStopWarning() const;

    static std::string currentIsoTime();

private:
    struct ActiveTrack {
        std::shared_ptr<TrackRecorder> recorder;
        std::string file;
    };
    std::vector<ActiveTrack> activeOrder() const;
    std::vector<ActiveTrack> startOrder() const;

    // `discarding`: the take is thrown away, and the track may drop what it has not written.
    TrackOutcome stopWithinStage(const ActiveTrack& track, const std::string& logPrefix, bool discarding = false) const;
    std::vector<TrackStopResult> stopTracks() const;          // one after another, in activeOrder()
    std::vector<TrackStopResult> discardTracksTogether() const;  // each on a thread of its own
    void recoveryCheckpoint(ProjectLifecycle lifecycle, std::optional<double> duration);
    double trackOffset(RecordingTrack track, std::optional<double> sessionStart) const;
    std::optional<MediaTrackDescriptor> mediaTrack(RecordingTrack track, MediaTrackRole role,
                                                   const std::filesystem::path& projectURL,
                                                   const std::shared_ptr<RecordingJournalCoordinator>& coordinator,
                                                   std::optional<double> startTime) const;
    double elapsedLocked() const;  // stateLock held

    const ProjectStore store;
    const RecordingTracks tracks;
    const RecordingConfiguration configuration;
    const std::optional<CursorLayer> initialCursorLayerValue;
    const HostClockSource clock;
    const Now now;
    const std::shared_ptr<IdGenerator> ids;
    const double trackStopLimitSeconds;

    mutable std::mutex stateLock;  // guards every field below
    std::optional<CameraLayer> initialCameraLayerValue;
    std::optional<std::filesystem::path> projectURL;
    std::shared_ptr<RecordingJournalCoordinator> recordingJournalCoordinator;
    Dimensions dimensions;
    std::optional<double> startTime;
    CursorEventAccumulator cursorEvents{1.0 / 60};
    bool paused = false;
    double pausedAccumulated = 0;
    std::optional<double> pauseStartedAt;
    std::optional<double> startLatencyMillis;
    std::optional<RecordingStopVerdict> partialStop;
};

}  // namespace brivel
