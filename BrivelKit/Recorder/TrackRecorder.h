#pragma once
// The seam between the recording session and the track recorders (screen with
// system audio, camera, microphone). Neither side knows the other's type.
//
// Calls one recorder receives during a take, in order:
//  1. setHealthReporter(), from the application's session handle;
//  2. setChunkReporter(), from the session's start, once the package exists;
//  3. start(), at the same time as the other recorders' starts; the screen
//     gets prepare() beside the others' starts and start() once they ended;
//  4. startedAtHostTime() and alignChunkBoundaries(), when every start succeeded; if some start failed,
//     a recorder whose start succeeded gets stop() inside the stop stage (the
//     roll-back) and one whose start failed gets nothing more;
//  5. pause() and resume(), alternating, any number of times;
//  6. stopComing() to every recorder as the session's stop begins, then, one
//     recorder after the other, stop() inside the session's stop stage, followed at once by
//     recordingWarning() when it returned (discard() instead when the take is
//     cancelled);
//  7. startedAtHostTime() and screenContinuations() for the manifest.
// Every call but the reporters' comes from one session thread at a time; the
// starts of different recorders overlap.
//
// Reporters are called from the recorder's own queues or from the thread on
// which a chunk's file finished, never under the recorder's own locks (copy
// the reporter out of its slot under the lock, unlock, then call it). Both
// reporters accept calls from any thread.

#include "CaptureHealthEvent.h"
#include "Project/RecordingJournal.h"
#include "TrackStopResult.h"

#include "EditModel/ProjectManifest.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace brivel {

using ChunkReporter = std::function<void(const TrackChunk&)>;

class TrackRecorder {
public:
    virtual ~TrackRecorder() = default;

    // Begins capturing into `outputPath`, the track's base file in the package
    // (the first chunk; later chunks are named beside it), and returns once the
    // track is live. Throws (preferably RecordingError) and leaves the recorder
    // not running when it cannot start.
    virtual void start(const std::filesystem::path& outputPath) = 0;

    // The first half of a start, which a recorder may split off: opens its devices,
    // encoders and files and lets the capture run without writing, so that the
    // start() that follows with the same path only waits for the next sample.
    // A recorder that does not split its start does everything in start().
    // Throws as start() does and then leaves the recorder not running; after it
    // succeeded, stop() ends the capture whether or not start() came.
    virtual void prepare(const std::filesystem::path& outputPath) { (void)outputPath; }

    // Ends capturing, seals the open chunks, reports each through the chunk
    // reporter, and returns when the files are final. Must honour `cancel`:
    // every wait inside is bounded or woken by it, so that a stuck device
    // cannot hold the stop stage beyond its limit.
    virtual void stop(std::stop_token cancel) = 0;
    // The take's stop has begun; this recorder's stop() follows once the tracks
    // before it have stopped. A recorder whose encoder gives way to other work
    // stops giving way now, so that what waits for it is written meanwhile; one
    // whose capture would run on until its stop() ends the take here instead.
    virtual void stopComing() {}
    // Ends capturing for a take that is thrown away (its files are removed next): as
    // stop(), but what still waits for the encoder may be dropped instead of written,
    // so that the end does not wait for an encoder that is behind.
    virtual void discard(std::stop_token cancel) { stop(cancel); }

    // Stop writing without closing files; media time continues without the gap.
    virtual void pause() {}
    virtual void resume() {}

    // Once every track is live: the host-clock time from which the take's chunk
    // boundaries count (the screen's start). A recorder whose first chunk began
    // earlier ends it one chunk length after that time, so all tracks rotate
    // together and a crash loses about the same span of each.
    virtual void alignChunkBoundaries(double /*anchorHostTime*/) {}
    // Host-clock seconds (HostClock) at which the track's media begins; absent before it is live.
    virtual std::optional<double> startedAtHostTime() const = 0;
    // After stop: what was lost or not saved; absent when the track is whole.
    virtual std::optional<std::string> recordingWarning() const { return std::nullopt; }
    // Further screen files begun after the capture stream was restarted; empty for other tracks.
    virtual std::vector<ScreenContinuation> screenContinuations() const { return {}; }

    virtual void setChunkReporter(ChunkReporter) {}
    virtual void setHealthReporter(HealthReporter) {}
};

// The recorders of one take. A camera-only take still has a screen entry: the
// camera recorder in its camera-only mode.
struct RecordingTracks {
    std::shared_ptr<TrackRecorder> screen;
    std::shared_ptr<TrackRecorder> camera;  // optional
    std::shared_ptr<TrackRecorder> mic;     // optional
};

}  // namespace brivel
