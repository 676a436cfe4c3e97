/*
 * Runs one take, from start through stop or cancel, over the screen, camera and mic recorders, the
 * durable journal and the project store. start() writes the first journal, starts the tracks at
 * once and rolls every started track back if any one fails. pause() and resume() keep paused time
 * under stateLock, so elapsed() leaves it out. stop() marks the journal finalizing while the
 * tracks end one by one, then writes project.json from the sealed chunks while a late-seal merger
 * is held, and settles the journal last. cancel() discards the tracks in parallel and removes the
 * package.
 */
#include "RecordingSession.h"

#include "Foundation/FileLog.h"
#include "LateSealMerger.h"
#include "Project/MediaDurationProbe.h"
#include "RecordingError.h"
#include "StopStage.h"

#include "Foundation/IsoDate.h"
#include "Foundation/NumberFormat.h"
#include "EditModel/SyncCheck.h"

#include <syslog.h>

#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <set>
#include <system_error>
#include <thread>

namespace brivel {
namespace {

// These names must match RecordingJournalCoordinator::baseFile, because finalize() settles journal
// entries by the result names taken from them.
constexpr const char* screenFile = "screen.mp4";
constexpr const char* cameraFile = "camera.mp4";
constexpr const char* micFile = "mic.m4a";

// The system log beside the file log; quiet whenever the file log is switched off.
template <class... Args>
void systemLog(int priority, const char* format, Args... args) {
    // syslog takes a printf format, so callers pass C strings, never std::string.
    if (FileLog::isEnabled()) ::syslog(LOG_USER | priority, format, args...);
}

std::optional<double> startedAt(const std::shared_ptr<TrackRecorder>& recorder) {
    // An absent recorder, or one that has not reported its start, gives no time.
    return recorder ? recorder->startedAtHostTime() : std::nullopt;
}

// `measure` gives the base files' durations; only a take without chunks needs them.
void logSyncCheck(const ProjectManifest& manifest, const std::function<FileDurations()>& measure) {
    // Any listed track with chunks ends the check here, before measure is called.
    if (manifest.mediaTracks) {
        for (const auto& track : *manifest.mediaTracks) {
            if (!track.chunks.empty()) {
                FileLog::log("RecordingSession.stop: rolling media saved; full sync verdict requires chunk-aware verification");
                return;
            }
        }
    }
    bool desync = false;
    for (const auto& row : SyncCheck::rows(manifest, measure())) {
        FileLog::log("RecordingSession.stop: sync-check " + row.verdictLine());
        // A single row over its file's duration is enough for the verdict to be DESYNC.
        desync = desync || row.exceedsFileDuration;
    }
    FileLog::log(std::string("RecordingSession.stop: sync-check VERDICT ") + (desync ? "DESYNC" : "OK"));
}

}  // namespace

// Each Environment hook left empty falls back to the live one: the host clock, the current ISO
// time and the live id generator.
RecordingSession::RecordingSession(ProjectStore store, RecordingTracks tracks, RecordingConfiguration configuration,
                                   std::optional<CameraLayer> initialCameraLayer,
                                   std::optional<CursorLayer> initialCursorLayer, Environment environment)
    : store(std::move(store)),
      tracks(std::move(tracks)),
      configuration(std::move(configuration)),
      initialCursorLayerValue(std::move(initialCursorLayer)),
      clock(environment.clock ? environment.clock : HostClockSource(HostClock::now)),
      now(environment.now ? environment.now : Now(currentIsoTime)),
      ids(environment.ids ? environment.ids : std::make_shared<IdGeneratorLive>()),
      trackStopLimitSeconds(environment.trackStopLimitSeconds),
      initialCameraLayerValue(std::move(initialCameraLayer)) {}

// Delegates with a default Environment, so every live fallback applies.
RecordingSession::RecordingSession(ProjectStore store, RecordingTracks tracks, RecordingConfiguration configuration,
                                   std::optional<CameraLayer> initialCameraLayer,
                                   std::optional<CursorLayer> initialCursorLayer)
    : RecordingSession(std::move(store), std::move(tracks), std::move(configuration), std::move(initialCameraLayer),
                       std::move(initialCursorLayer), Environment{}) {}

std::string RecordingSession::currentIsoTime() { return IsoDate::format(std::chrono::system_clock::now()); }

// Screen, camera, mic: the order in which stop ends tracks, files are checked and reporters are
// set.
std::vector<RecordingSession::ActiveTrack> RecordingSession::activeOrder() const {
    std::vector<ActiveTrack> order;
    if (tracks.screen) order.push_back({tracks.screen, screenFile});
    if (tracks.camera) order.push_back({tracks.camera, cameraFile});
    if (tracks.mic) order.push_back({tracks.mic, micFile});
    return order;
}

// Screen comes last, so when other tracks exist it is the one that waits for them below.
std::vector<RecordingSession::ActiveTrack> RecordingSession::startOrder() const {
    std::vector<ActiveTrack> order;
    if (tracks.camera) order.push_back({tracks.camera, cameraFile});
    if (tracks.mic) order.push_back({tracks.mic, micFile});
    if (tracks.screen) order.push_back({tracks.screen, screenFile});
    return order;
}

// ---- start ----

void RecordingSession::start(const std::filesystem::path& url, Dimensions size) {
    // Read under the lock because updateCameraBackground may change the layer from another thread.
    std::optional<CameraLayer> cameraLayer;
    {
        std::lock_guard guard(stateLock);
        projectURL = url;
        dimensions = size;
        cameraLayer = initialCameraLayerValue;
    }
    const bool cameraOnly = configuration.mode == RecordingMode::cameraOnly;
    // Built once and passed to both the store and the coordinator, so the journal on disk and in
    // memory start as the same value.
    const RecordingJournal journal = RecordingJournal::initial(
        size, configuration.fps, tracks.camera != nullptr, tracks.mic != nullptr, !cameraOnly, configuration.mode,
        cameraOnly ? std::optional(configuration.cameraCanvasFormat) : std::nullopt, ids->makeUuid(), now());
    // The camera-only flag is passed as true or as absent, never as false.
    store.beginRecording(url, journal, cameraLayer, initialCursorLayerValue,
                         cameraOnly ? std::optional(true) : std::nullopt);

    // Made only after beginRecording has written the first journal, as the coordinator's
    // constructor expects.
    auto coordinator = std::make_shared<RecordingJournalCoordinator>(store, url, journal, now);
    {
        std::lock_guard guard(stateLock);
        recordingJournalCoordinator = coordinator;
    }
    // The reporters keep the coordinator: a chunk that finishes after stop has
    // returned, even after the session is gone, still reaches the journal and
    // project.json. A cancelled take closes it instead.
    for (const auto& track : activeOrder())
        track.recorder->setChunkReporter([coordinator](const TrackChunk& chunk) { coordinator->report(chunk); });

    // Every track starts on its own thread; outcomes are taken in completion order.
    // The screen prepares beside the others' starts and begins its media once they
    // have ended, so that its first frame, the timeline's origin, falls on session
    // time 0 rather than before it by the slowest track's start.
    struct Outcome {
        ActiveTrack track;
        std::optional<double> latencyMillis;  // absent: failed
        std::exception_ptr error;
    };
    // t0 covers the whole start, including the screen's wait, for the total latency logged at the
    // end.
    const double t0 = HostClock::now();
    const auto order = startOrder();
    std::mutex outcomeLock;
    std::condition_variable outcomeArrived;
    std::vector<Outcome> outcomes;
    {
        // The jthreads join when this block ends, so no starter outlives the locals it captures by
        // reference.
        std::vector<std::jthread> starters;
        for (const auto& track : order) {
            starters.emplace_back([&, track] {
                Outcome outcome{track, std::nullopt, nullptr};
                const double before = HostClock::now();
                try {
                    // The screen waits only when other tracks exist; alone, it starts at once.
                    if (track.recorder == tracks.screen && order.size() > 1) {
                        track.recorder->prepare(url / track.file);
                        std::unique_lock lock(outcomeLock);
                        // order.size() - 1 counts the other tracks, success or failure. The
                        // screen's own outcome is pushed only after this wait, and the lock is
                        // released when the if ends, before start().
                        outcomeArrived.wait(lock, [&] { return outcomes.size() == order.size() - 1; });
                    }
                    track.recorder->start(url / track.file);
                    // `before` is taken ahead of prepare and the wait, so the screen's latency
                    // includes both.
                    outcome.latencyMillis = (HostClock::now() - before) * 1000;
                } catch (...) {
                    outcome.error = std::current_exception();
                }
                std::lock_guard guard(outcomeLock);
                // Pushed in completion order, which is the order the results are logged and the
                // started tracks are later rolled back in.
                outcomes.push_back(std::move(outcome));
                outcomeArrived.notify_all();
            });
        }
        std::unique_lock lock(outcomeLock);
        // Once all outcomes are in, the starters are finishing and the join at the block's end is
        // short.
        outcomeArrived.wait(lock, [&] { return outcomes.size() == order.size(); });
    }  // starters joined

    std::exception_ptr firstError;
    std::set<std::string> failedFiles;
    std::vector<ActiveTrack> started;
    for (const auto& outcome : outcomes) {
        if (outcome.error) {
            FileLog::log("RecordingSession.start: " + outcome.track.file + " failed to start: " + describeFailure(outcome.error));
            // The first failure in completion order is the one rethrown; the others are only
            // logged.
            if (!firstError) firstError = outcome.error;
            failedFiles.insert(outcome.track.file);
        } else {
            FileLog::log("RecordingSession.start: " + outcome.track.file + " live after " +
                         NumberFormat::fixed(*outcome.latencyMillis, 0) + "ms");
            started.push_back(outcome.track);
        }
    }

    if (firstError) {
        // Roll back, last started first, each within the same stage as a stop.
        for (auto it = started.rbegin(); it != started.rend(); ++it)
            stopWithinStage(*it, "RecordingSession.start: roll-back ");
        // The journal is marked failed before the error leaves start().
        coordinator->markStartupFailure(failedFiles);
        std::rethrow_exception(firstError);
    }

    // Session time 0 is read on the injected clock only after every track is live.
    const double sessionStart = clock();
    {
        std::lock_guard guard(stateLock);
        startTime = sessionStart;
    }
    // The other tracks, live earlier, rotate their files at the screen's chunk boundaries.
    const double boundaryAnchor = startedAt(tracks.screen).value_or(sessionStart);
    for (const auto& track : activeOrder())
        if (track.recorder != tracks.screen) track.recorder->alignChunkBoundaries(boundaryAnchor);
    // A track without a recorder or a start time writes an absent anchor.
    coordinator->checkpointAnchors(sessionStart, startedAt(tracks.screen), startedAt(tracks.camera),
                                   startedAt(tracks.mic));
    const double latency = (HostClock::now() - t0) * 1000;
    {
        std::lock_guard guard(stateLock);
        startLatencyMillis = latency;
    }
    FileLog::log("RecordingSession.start: all tracks live, total start latency " + NumberFormat::fixed(latency, 0) +
                 "ms");
}

// ---- elapsed, pause, resume ----

double RecordingSession::elapsedLocked() const {
    // Before start, or after cancel, elapsed is 0.
    if (!startTime) return 0;
    const double n = clock();
    // While paused, the running pause is subtracted too, so elapsed stops advancing. For example,
    // with start 100, 3 s already paused, a pause since 118 and now 120, the result is 120 - 100 -
    // 3 - 2 = 15.
    const double currentPause = paused ? n - pauseStartedAt.value_or(n) : 0;
    return n - *startTime - pausedAccumulated - currentPause;
}

double RecordingSession::elapsed() const {
    std::lock_guard guard(stateLock);
    return elapsedLocked();
}

bool RecordingSession::isPaused() const {
    std::lock_guard guard(stateLock);
    return paused;
}

void RecordingSession::pause() {
    double duration = 0;
    {
        std::lock_guard guard(stateLock);
        // Pausing before start, or while already paused, does nothing.
        if (!startTime || paused) return;
        pauseStartedAt = clock();
        paused = true;
        // For example, start 10, a pause at 25 and 5 s already paused write a duration of 10.
        duration = *pauseStartedAt - *startTime - pausedAccumulated;
    }
    // Recorders are paused outside stateLock, so their work does not block readers of elapsed.
    for (const auto& track : activeOrder()) track.recorder->pause();
    recoveryCheckpoint(ProjectLifecycle::paused, duration);
}

void RecordingSession::resume() {
    {
        std::lock_guard guard(stateLock);
        // Resuming when not paused does nothing.
        if (!paused || !pauseStartedAt) return;
        // A pause from 25 to 31 adds 6 seconds.
        pausedAccumulated += clock() - *pauseStartedAt;
        pauseStartedAt.reset();
        paused = false;
    }
    for (const auto& track : activeOrder()) track.recorder->resume();
    // No duration is given on resume, so the journal keeps the one written at the pause.
    recoveryCheckpoint(ProjectLifecycle::recording, std::nullopt);
}

void RecordingSession::recoveryCheckpoint(ProjectLifecycle lifecycle, std::optional<double> duration) {
    std::optional<std::filesystem::path> url;
    std::shared_ptr<RecordingJournalCoordinator> coordinator;
    std::vector<CursorEvent> events;
    {
        std::lock_guard guard(stateLock);
        url = projectURL;
        coordinator = recordingJournalCoordinator;
        // Events are copied under the lock, and the file write happens outside it.
        events = cursorEvents.events();
    }
    // Before start there is no package to write into.
    if (!url) return;
    try {
        store.saveCursorTimeline(CursorTimeline(std::move(events)), *url);
    } catch (const std::exception& e) {
        FileLog::log(std::string("RecordingSession.recovery checkpoint failed: ") + e.what());
        // A failed cursor save also skips the journal checkpoint.
        return;
    }
    if (coordinator) coordinator->checkpoint(lifecycle, duration);
}

// ---- cursor, camera background, reads ----

void RecordingSession::updateCursor(const std::function<void(CursorEventAccumulator&, double)>& update) {
    std::lock_guard guard(stateLock);
    // The update gets the elapsed time under the same lock, so events are stamped on the
    // pause-aware clock.
    update(cursorEvents, elapsedLocked());
}

CursorEventAccumulator RecordingSession::cursor() const {
    std::lock_guard guard(stateLock);
    return cursorEvents;
}

void RecordingSession::updateCameraBackground(const std::optional<CameraBackgroundEffect>& effect) {
    // Without a camera recorder the request is ignored.
    if (!tracks.camera) return;
    std::lock_guard guard(stateLock);
    // An existing layer only has its background swapped. A new layer is made only when an effect
    // is given, so clearing with no layer does nothing.
    if (initialCameraLayerValue) {
        initialCameraLayerValue->background = effect;
    } else if (effect) {
        CameraLayer layer;
        layer.layout = CameraLayout::overlay;
        layer.aspectRatio = 1.0;
        layer.columnWidth = 25.0;
        layer.enabled = true;
        layer.shape = CameraShape::circle;
        layer.x = 85.0;
        layer.y = 85.0;
        layer.size = 20.0;
        layer.background = effect;
        initialCameraLayerValue = std::move(layer);
    }
}

std::optional<CameraLayer> RecordingSession::initialCameraLayer() const {
    std::lock_guard guard(stateLock);
    return initialCameraLayerValue;
}

std::optional<double> RecordingSession::lastStartLatencyMillis() const {
    std::lock_guard guard(stateLock);
    return startLatencyMillis;
}

std::optional<RecordingStopVerdict> RecordingSession::lastStopVerdict() const {
    std::lock_guard guard(stateLock);
    return partialStop;
}

std::optional<std::string> RecordingSession::lastStopWarning() const {
    const std::optional<RecordingStopVerdict> verdict = lastStopVerdict();
    // A verdict is kept only when it was partial, so there is no warning after a success or a
    // total failure. The empty durations are accepted and not read.
    return verdict ? RecordingOutcomeAggregator::warningMessage(*verdict, {}) : std::nullopt;
}

// ---- stopping the tracks ----

TrackOutcome RecordingSession::stopWithinStage(const ActiveTrack& track, const std::string& logPrefix,
                                              bool discarding) const {
    const char* file = track.file.c_str();
    FileLog::log(logPrefix + track.file + " begin");
    systemLog(LOG_INFO, "stop track %s begin", file);
    try {
        // Bounded by trackStopLimitSeconds; a timeout or any throw becomes a failed outcome
        // instead of leaving this method.
        withStopStageTimeout(trackStopLimitSeconds, [&](std::stop_token cancel) {
            if (discarding)
                track.recorder->discard(cancel);
            else
                track.recorder->stop(cancel);
        });
    } catch (const StopStageTimeoutError&) {
        systemLog(LOG_ERR, "stop track %s TIMEOUT after %ss", file, NumberFormat::fixed(trackStopLimitSeconds, 0).c_str());
        FileLog::log(logPrefix + track.file + " TIMEOUT after " + NumberFormat::fixed(trackStopLimitSeconds, 0) + "s");
        return TrackOutcome::failedOutcome("stop timeout");
    } catch (...) {
        const std::string reason = describeFailure(std::current_exception());
        systemLog(LOG_ERR, "stop track %s failed: %s", file, reason.c_str());
        FileLog::log(logPrefix + track.file + " failed: " + reason);
        return TrackOutcome::failedOutcome(reason);
    }
    systemLog(LOG_INFO, "stop track %s end", file);
    // The warning is read only after a clean stop, and turns a success into a partial outcome.
    if (const auto warning = track.recorder->recordingWarning()) {
        FileLog::log(logPrefix + track.file + " end WARNING: " + *warning);
        return TrackOutcome::partialOutcome(*warning);
    }
    FileLog::log(logPrefix + track.file + " end OK");
    return TrackOutcome::successOutcome();
}

std::vector<TrackStopResult> RecordingSession::stopTracks() const {
    // Every track gets stopComing() before any stop begins.
    for (const auto& track : activeOrder()) track.recorder->stopComing();
    std::vector<TrackStopResult> results;
    // Stops run one after another in activeOrder, each under its own limit, so the worst case is
    // the sum of the limits.
    for (const auto& track : activeOrder()) results.push_back({track.file, stopWithinStage(track, "RecordingSession.stop: ")});
    return results;
}

std::vector<TrackStopResult> RecordingSession::discardTracksTogether() const {
    const std::vector<ActiveTrack> order = activeOrder();
    // Each slot is written only by its own thread, so the vector needs no lock.
    std::vector<TrackOutcome> outcomes(order.size(), TrackOutcome::successOutcome());
    {
        std::vector<std::jthread> stoppers;
        for (std::size_t i = 0; i < order.size(); ++i)
            stoppers.emplace_back([&, i] { outcomes[i] = stopWithinStage(order[i], "RecordingSession.stop: ", true); });
    }  // stoppers joined
    std::vector<TrackStopResult> results;
    for (std::size_t i = 0; i < order.size(); ++i) results.push_back({order[i].file, outcomes[i]});
    return results;
}

// ---- stop ----

double RecordingSession::trackOffset(RecordingTrack track, std::optional<double> sessionStart) const {
    // Before start there is no session time, so every offset is 0.
    if (!sessionStart) return 0;
    // Screen and systemAudio both fall to the screen recorder.
    const std::shared_ptr<TrackRecorder>& recorder = track == RecordingTrack::camera       ? tracks.camera
                                                     : track == RecordingTrack::microphone ? tracks.mic
                                                                                           : tracks.screen;
    // A camera live at 50.2 with the session starting at 50.5 gives -0.3.
    if (const auto trackStart = startedAt(recorder)) return *trackStart - *sessionStart;
    return 0;
}

std::optional<MediaTrackDescriptor> RecordingSession::mediaTrack(
    RecordingTrack track, MediaTrackRole role, const std::filesystem::path& url,
    const std::shared_ptr<RecordingJournalCoordinator>& coordinator, std::optional<double> sessionStart) const {
    // Without a coordinator no chunks are known, and no descriptor is made.
    const std::vector<TrackChunk> sealed = coordinator ? coordinator->sealedChunks(track) : std::vector<TrackChunk>{};
    const double offset = trackOffset(track, sessionStart);
    MediaTrackDescriptor descriptor{role, {}};
    for (const auto& chunk : sealed)
        if (auto listed = LateSealMerger::descriptor(store, url, chunk, offset)) descriptor.chunks.push_back(std::move(*listed));
    // A track with no listed chunk is omitted from the manifest rather than listed empty.
    if (descriptor.chunks.empty()) return std::nullopt;
    return descriptor;
}

std::filesystem::path RecordingSession::stop() {
    std::optional<std::filesystem::path> maybeURL;
    std::shared_ptr<RecordingJournalCoordinator> coordinator;
    std::optional<double> sessionStart;
    Dimensions size;
    double duration = 0;
    {
        std::lock_guard guard(stateLock);
        maybeURL = projectURL;
        coordinator = recordingJournalCoordinator;
        sessionStart = startTime;
        size = dimensions;
        // The duration is fixed here, before the tracks stop, so the time spent stopping is not
        // counted.
        duration = elapsedLocked();
    }
    // Thrown when stop() is called before start() or after cancel().
    if (!maybeURL) throw RecordingError::writerFailed("not started");
    const std::filesystem::path url = *maybeURL;

    // The journal says the take is ending while the tracks end: its write waits on the disk,
    // their ends on their encoders. A seal reported meanwhile waits for it, as for any write.
    std::future<void> finalizing;
    if (coordinator) {
        const auto markFinalizing = [&] { coordinator->checkpoint(ProjectLifecycle::finalizing, duration); };
        try {
            // Runs beside stopTracks(), so the journal write and the tracks' ends overlap.
            finalizing = std::async(std::launch::async, markFinalizing);
        } catch (const std::system_error&) {
            markFinalizing();  // no thread to spare: written first, as the tracks wait
        }
    }

    const std::vector<TrackStopResult> results = stopTracks();
    // Waited for before the manifest is built, so the finalizing checkpoint is done by then.
    if (finalizing.valid()) finalizing.wait();

    for (const auto& track : activeOrder()) {
        std::error_code error;
        // The error_code form logs a missing file instead of throwing.
        const auto bytes = std::filesystem::file_size(url / track.file, error);
        FileLog::log("RecordingSession.stop: " + track.file + " size=" +
                     (error ? std::string("nil (missing?)") : std::to_string(bytes) + " bytes"));
    }

    // A chunk whose file finishes from here on (its stop stage ran out first)
    // is merged into project.json once that is written; the merger is held
    // until then, and reports reach it even after this session is gone.
    std::map<RecordingTrack, double> offsets;
    // Offsets for all four tracks, since a late chunk of any of them may arrive.
    for (const RecordingTrack track : {RecordingTrack::screen, RecordingTrack::systemAudio, RecordingTrack::camera,
                                       RecordingTrack::microphone})
        offsets[track] = trackOffset(track, sessionStart);
    const auto merger = std::make_shared<LateSealMerger>(store, url, offsets);
    // The merger stays held until the unlock after finishTake.
    std::unique_lock<std::mutex> manifestNotWritten = merger->hold();
    // Handed over before mediaTrack reads the sealed chunks, so a seal finishing after that read
    // still reaches the merger.
    if (coordinator) coordinator->handOverLateSeals([merger](const TrackChunk& chunk) { merger->merge(chunk); });

    FileLog::log("RecordingSession.stop: writing manifest");
    const bool cameraOnly = configuration.mode == RecordingMode::cameraOnly;
    ProjectManifest manifest = ProjectManifest::standard(
        duration, size.width, size.height, configuration.fps, tracks.camera != nullptr, tracks.mic != nullptr, true,
        now(), startedAt(tracks.screen), startedAt(tracks.camera), startedAt(tracks.mic), sessionStart,
        tracks.screen ? tracks.screen->screenContinuations() : std::vector<ScreenContinuation>{}, configuration.mode,
        cameraOnly ? std::optional(configuration.cameraCanvasFormat) : std::nullopt);

    std::vector<MediaTrackDescriptor> mediaTracks;
    const std::pair<RecordingTrack, MediaTrackRole> roles[] = {
        {RecordingTrack::screen, MediaTrackRole::screen},
        {RecordingTrack::systemAudio, MediaTrackRole::systemAudio},
        {RecordingTrack::camera, MediaTrackRole::camera},
        {RecordingTrack::microphone, MediaTrackRole::microphone},
    };
    for (const auto& [track, role] : roles)
        if (auto descriptor = mediaTrack(track, role, url, coordinator, sessionStart)) mediaTracks.push_back(std::move(*descriptor));
    // Left absent rather than empty when no track has chunks, so logSyncCheck then runs its
    // whole-file check.
    if (!mediaTracks.empty()) manifest.mediaTracks = mediaTracks;

    store.finishTake(url, manifest, initialCameraLayer(), initialCursorLayerValue,
                     cameraOnly ? std::optional(true) : std::nullopt, CursorTimeline(cursor().events()));
    // Released only after finishTake returns; if it throws, the unique_lock releases the merger as
    // the exception leaves.
    manifestNotWritten.unlock();

    // Durations are probed only if the lambda is called, which happens only when no listed track
    // has chunks.
    logSyncCheck(manifest, [&] {
        FileDurations fileDurations;
        for (const auto& track : activeOrder()) fileDurations[track.file] = MediaDurationProbe::duration(url / track.file);
        return fileDurations;
    });

    const RecordingStopVerdict verdict = RecordingOutcomeAggregator::verdict(results);
    {
        std::lock_guard guard(stateLock);
        // Only a partial verdict is kept; a success or a total failure clears the previous one.
        partialStop = verdict.kind == RecordingStopVerdict::Kind::partial ? std::optional(verdict) : std::nullopt;
    }
    FileLog::log("RecordingSession.stop: verdict " + verdict.description());

    // A total failure throws after project.json is written but before finalize, so the journal
    // keeps its finalizing lifecycle.
    if (verdict.kind == RecordingStopVerdict::Kind::totalFailure) throw RecordingError::writerFailed(verdict.reason);
    // Settles the entries still open, now that the manifest is on disk.
    if (coordinator) coordinator->finalize(duration, results);
    return url;
}

// ---- cancel ----

void RecordingSession::cancel() {
    // Nothing of a cancelled take is kept, so its tracks need not end in order, nor
    // write what still waits for their encoders: the cancel lasts as long as the
    // slowest track's end, not their sum.
    discardTracksTogether();
    // Read only after every track is discarded.
    std::optional<std::filesystem::path> url;
    std::shared_ptr<RecordingJournalCoordinator> coordinator;
    {
        std::lock_guard guard(stateLock);
        url = projectURL;
        coordinator = recordingJournalCoordinator;
    }
    if (coordinator) coordinator->close();  // chunk reports still arriving are dropped
    if (url) {
        std::error_code ignored;
        // Errors are ignored: a package that cannot be fully removed does not fail the cancel.
        std::filesystem::remove_all(*url, ignored);
    }
    // After this reset, elapsed() gives 0 and stop() throws "not started".
    std::lock_guard guard(stateLock);
    projectURL.reset();
    recordingJournalCoordinator.reset();
    startTime.reset();
    paused = false;
    pausedAccumulated = 0;
    pauseStartedAt.reset();
}

}  // namespace brivel
