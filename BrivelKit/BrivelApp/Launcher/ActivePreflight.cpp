/*
 * Runs a short live recording to check that each capture track a configuration needs actually
 * delivers, and turns what it sees into a report. judge rates one track from a health snapshot,
 * ActivePreflightEvaluator lists the expected tracks and collects their ratings, and
 * ActiveRecordingPreflightLive drives the probe. begin makes a session handle and starts it into a
 * throwaway folder, started starts the poll clock, and poll judges the latest snapshot until every
 * needed track is ready or the deadline passes. finish then reports once and tears down the handle
 * and folder, while the probe keeps itself alive through self.
 */
#include "ActivePreflight.h"
#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/AppCore/Wired.h"

#include "SessionControl/SessionHandleLive.h"

#include "Platform/DiscardingChunkWriter.h"
#include "Recorder/RecordingError.h"

#include <QPointer>

#include <algorithm>

namespace brivel {
namespace {

// Rates one track. A track that is missing from the snapshot, disconnected, failed or has no
// samples gets the missing status, which is blocked for every track except system audio. A track
// with samples is ready, and so is a screen track whose lastSampleAt is set while its count is
// still zero. For example, a connected microphone with sampleCount 0 comes out blocked, with the
// handle's failure message if it has one.
ActivePreflightItem judge(CaptureTrack track, const std::optional<CaptureHealthSnapshot>& snapshot) {
    // The system audio may stay silent: it only ever warns.
    const ActivePreflightStatus missing =
        track == CaptureTrack::systemAudio ? ActivePreflightStatus::warning : ActivePreflightStatus::blocked;
    const TrackHealthSnapshot* entry = nullptr;
    if (snapshot) {
        const auto found = std::find_if(snapshot->tracks.begin(), snapshot->tracks.end(),
                                        [&](const TrackHealthSnapshot& t) { return t.track == track; });
        if (found != snapshot->tracks.end()) entry = &*found;
    }
    // Either no snapshot has arrived yet or the track is not in it, so there is no count and no
    // message.
    if (!entry) return {track, missing, 0, std::nullopt};
    if (!entry->connected || entry->status == CaptureHealthStatus::failed ||
        entry->status == CaptureHealthStatus::disconnected) {
        // Keeps the count and message, so the report shows what was seen before the failure.
        return {track, missing, entry->sampleCount, entry->failureMessage};
    }
    if (entry->sampleCount > 0) return {track, ActivePreflightStatus::ready, entry->sampleCount, std::nullopt};
    // A screen frame arrived although none was counted yet.
    if (track == CaptureTrack::screen && entry->lastSampleAt)
        return {track, ActivePreflightStatus::ready, entry->sampleCount, std::nullopt};
    return {track, missing, 0, entry->failureMessage};
}

// Maps a thrown failure onto the report's three kinds. It gives diskSpace or captureSource only
// when the RecordingError also carries the matching detail. Any other exception, or a
// RecordingError without that detail, becomes startup.
ActivePreflightFailure failureOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const RecordingError& error) {
        if (error.which() == RecordingError::Case::diskSpace && error.diskEstimate())
            return ActivePreflightFailure::diskSpace(*error.diskEstimate());
        if (error.which() == RecordingError::Case::captureTarget && error.targetError())
            return ActivePreflightFailure::captureSource(*error.targetError());
    } catch (...) {
    }
    return ActivePreflightFailure::startup();
}

}  // namespace

// Blocked items or a start failure stop recording, while warnings such as silent system audio do
// not.
bool ActivePreflightReport::canRecord() const {
    return !startupFailure && std::none_of(items.begin(), items.end(), [](const ActivePreflightItem& item) {
        return item.status == ActivePreflightStatus::blocked;
    });
}

// Camera-only takes expect only the camera; every other mode expects screen and system audio, plus
// the camera when captureCamera is set. The microphone is added in any mode when captureMic is
// set. For example, screen mode with camera and mic gives screen, systemAudio, camera, microphone.
std::vector<CaptureTrack> ActivePreflightEvaluator::expectedTracks(const RecordingConfiguration& c) {
    std::vector<CaptureTrack> tracks;
    if (c.mode == RecordingMode::cameraOnly) {
        tracks.push_back(CaptureTrack::camera);
    } else {
        tracks = {CaptureTrack::screen, CaptureTrack::systemAudio};
        if (c.captureCamera) tracks.push_back(CaptureTrack::camera);
    }
    if (c.captureMic) tracks.push_back(CaptureTrack::microphone);
    return tracks;
}

ActivePreflightReport ActivePreflightEvaluator::evaluate(const std::vector<CaptureTrack>& expectedTracks,
                                                         const std::optional<CaptureHealthSnapshot>& snapshot,
                                                         const std::optional<ActivePreflightFailure>& startFailure) {
    ActivePreflightReport report;
    // Items keep the order of expectedTracks, one for each entry.
    for (CaptureTrack track : expectedTracks) report.items.push_back(judge(track, snapshot));
    report.startupFailure = startFailure;
    return report;
}

// Builds one log line with each track written as <track>=<status>/samples:<count>, joined by
// commas. An empty report gives only the prefix.
std::string ActiveRecordingPreflightLive::completionLine(const ActivePreflightReport& report) {
    std::string line = "ActivePreflight: completed ";
    for (std::size_t i = 0; i < report.items.size(); ++i) {
        const ActivePreflightItem& item = report.items[i];
        if (i > 0) line += ",";
        line += std::string(JsonCoding<CaptureTrack>::rawText(item.track)) + "=" + statusName(item.status) +
                "/samples:" + std::to_string(item.sampleCount);
    }
    return line;
}

// Names each required dependency that was left empty, for requireWired to report at construction.
std::vector<const char*> ActiveRecordingPreflightLive::Dependencies::unset() const {
    return unsetFields({{"makeHandle", bool(makeHandle)}, {"newUuid", bool(newUuid)}, {"log", bool(log)},
                        {"temporaryFolder", bool(temporaryFolder)}});
}

// The hub pointer is captured and dereferenced each time the factory is called, not when the
// factory is made.
ActiveRecordingPreflightLive::HandleFactory ActiveRecordingPreflightLive::liveHandles(CameraSessionHub* cameras) {
    return [cameras](const RecordingConfiguration& configuration, const std::optional<std::string>& camera,
                     const std::optional<std::string>& mic) -> std::shared_ptr<SessionHandle> {
        SessionHandleLive::Dependencies h = SessionHandleLive::liveDependencies(*cameras);
        // Snapshots arrive at this interval, which sets how often judge gets fresh sample counts.
        h.healthIntervalMs = handleHealthIntervalMs;
        h.writers = std::make_shared<DiscardingChunkWriterFactory>();
        h.store = ProjectStore::unflushed();  // the package goes with the probe
        h.tracksPointer = false;  // no track the probe judges
        return std::make_shared<SessionHandleLive>(configuration, camera, mic, std::nullopt, configuration.captureTarget,
                                                   configuration.capturePrivacyPolicy, nullptr, nullptr, h);
    };
}

// Only sets up the poll timer; started is what starts it.
ActiveRecordingPreflightLive::ActiveRecordingPreflightLive(Dependencies deps, Done done)
    : dependencies(std::move(deps)), done(std::move(done)) {
    requireWired("ActiveRecordingPreflightLive", dependencies.unset());
    pollTimer.setInterval(dependencies.pollIntervalMs);
    connect(&pollTimer, &QTimer::timeout, this, &ActiveRecordingPreflightLive::poll);
}

std::shared_ptr<ActiveRecordingPreflightLive> ActiveRecordingPreflightLive::run(
    const RecordingConfiguration& configuration, const std::optional<std::string>& cameraID,
    const std::optional<std::string>& micID, const std::optional<std::filesystem::path>& destination, double timeout,
    Done done, Dependencies dependencies) {
    // The deleter calls deleteLater and not delete, so the last reference can be dropped inside
    // one of the probe's own callbacks and the object goes only when control returns to the event
    // loop.
    std::shared_ptr<ActiveRecordingPreflightLive> probe(
        new ActiveRecordingPreflightLive(std::move(dependencies), std::move(done)),
        [](ActiveRecordingPreflightLive* p) { p->deleteLater(); });
    // The probe holds itself through self until finish's background job resets it, so the caller
    // may drop the returned pointer right after run.
    probe->self = probe;
    probe->timeout = timeout;
    // begin can reach fail and finish synchronously, for example when makeHandle throws, so done
    // may run before run returns.
    probe->begin(configuration, cameraID, micID, destination);
    return probe;
}

void ActiveRecordingPreflightLive::begin(const RecordingConfiguration& configuration,
                                         const std::optional<std::string>& cameraID,
                                         const std::optional<std::string>& micID,
                                         const std::optional<std::filesystem::path>& destination) {
    // Set before the handle exists, so that a probe failing at makeHandle still has its folder
    // path when finish runs.
    expected = ActivePreflightEvaluator::expectedTracks(configuration);
    // Only screen mode waits for system audio in poll; the test looks at the mode, not at the
    // track list.
    screenTake = configuration.mode == RecordingMode::screen;
    const std::filesystem::path base = destination ? *destination : dependencies.temporaryFolder();
    // A dot-prefixed folder named with a fresh UUID, so each probe gets a folder of its own.
    folder = base / (".Brivel-Preflight-" + dependencies.newUuid());
    try {
        // If the factory throws, the probe ends through fail with handle still null, so finish
        // only removes the folder.
        handle = dependencies.makeHandle(configuration, cameraID, micID);
    } catch (...) {
        fail(std::current_exception());
        return;
    }
    // Each callback goes through a QPointer because the handle may report after the probe object
    // has been deleted.
    QPointer<ActiveRecordingPreflightLive> guard(this);
    handle->setHealthSnapshotHandler([guard](const CaptureHealthSnapshot& snapshot) {
        if (!guard) return;
        guard->latest = snapshot;
        // Judged as it comes (once the probe has started looking), so that the probe ends at
        // the snapshot that shows every track delivering rather than at its next look.
        if (guard->pollTimer.isActive())
            QMetaObject::invokeMethod(guard.data(), [guard] { if (guard) guard->poll(); }, Qt::QueuedConnection);
    });
    // The start makes the package and the probe folder around it; a folder that cannot be made
    // fails the start like any other step of it.
    handle->start(folder / "probe.brivelproj", Dimensions{0, 0}, [guard](SessionHandle::Failure failure) {
        if (guard) guard->started(failure);
    });
}

// Runs once the handle has either started or failed. An earlier finish takes precedence, then a
// failure, then a cancel that came in during the start.
void ActiveRecordingPreflightLive::started(SessionHandle::Failure failure) {
    if (finishing) return;
    if (failure) return fail(failure);
    // A cancel that arrived during the start could not finish because the timer was not yet
    // running, so it finishes here with a startup failure and no log line.
    if (cancelled) return finish({{}, ActivePreflightFailure::startup()}, std::nullopt);
    clock.start();
    // Converts seconds to milliseconds, counted from the successful start rather than from run: a
    // timeout of 5 gives 5000 ms after started.
    deadlineMs = qint64(timeout * 1000);
    // Looks once right away, so a snapshot that arrived during the start can end the probe without
    // waiting a whole timer interval.
    poll();
    // The first poll may already have finished the probe, so the timer starts only if it has not.
    if (!finishing) pollTimer.start();
}

void ActiveRecordingPreflightLive::poll() {
    if (finishing) return;
    // A cancel reported here ends the probe with an empty startup report and no log line.
    if (cancelled) return finish({{}, ActivePreflightFailure::startup()}, std::nullopt);
    const ActivePreflightReport report = ActivePreflightEvaluator::evaluate(expected, latest, std::nullopt);
    const bool allReady = std::all_of(report.items.begin(), report.items.end(), [&](const ActivePreflightItem& item) {
        // A camera-only take has no system audio to wait for; a screen take waits for it.
        if (item.track == CaptureTrack::systemAudio && !screenTake) return true;
        return item.status == ActivePreflightStatus::ready;
    });
    // Either way the probe ends with the full report; at the deadline, tracks still short keep
    // their blocked or warning status and canRecord decides.
    if (allReady || clock.elapsed() >= deadlineMs) {
        pollTimer.stop();
        finish(report, completionLine(report));
    }
}

void ActiveRecordingPreflightLive::cancel() {
    // Works only once and does nothing after finish.
    if (cancelled || finishing) return;
    cancelled = true;
    // With the timer running the probe can finish at once; before the start completes, started or
    // fail sees cancelled and finishes then.
    if (pollTimer.isActive()) {
        pollTimer.stop();
        finish({{}, ActivePreflightFailure::startup()}, std::nullopt);
    }
}

void ActiveRecordingPreflightLive::fail(std::exception_ptr failure) {
    // A failure that arrives after a cancel is reported as the cancel's plain startup result,
    // without the failure log line.
    if (cancelled) return finish({{}, ActivePreflightFailure::startup()}, std::nullopt);
    // The report carries only the mapped failure and no items, and the log line holds
    // describeFailure's text.
    finish({{}, failureOf(failure)}, "ActivePreflight: failed " + describeFailure(failure));
}

// Guarded by finishing, so any later call from the timer, a snapshot or the start callback is
// ignored.
void ActiveRecordingPreflightLive::finish(ActivePreflightReport report, std::optional<std::string> logLine) {
    if (finishing) return;
    finishing = true;
    pollTimer.stop();
    // The verdict is out as soon as it is known; the probe's take is torn down after it, off
    // the path the user waits on. A take the report starts shares the camera with it until
    // its lease goes; the folder goes once the cancel has ended and nothing writes into it
    // any more.
    auto removeFolder = [this] {
        // Copied by value, so the background job does not read the probe's member.
        const std::filesystem::path removed = folder;
        BackgroundJobs::run(
            this,
            [removed] {
                // Errors are ignored: a folder that cannot be removed, or was never made, is left
                // as it is.
                std::error_code ignored;
                std::filesystem::remove_all(removed, ignored);
            },
            [this] { self.reset(); });  // released once the folder is gone
    };
    // Without a handle, because makeHandle threw, there is nothing to wait for and removal starts
    // at once.
    if (handle) {
        QPointer<ActiveRecordingPreflightLive> guard(this);
        // The guard skips the removal if the probe has already been deleted when the handle's
        // cancel completes.
        handle->cancel([guard, removeFolder]() {
            if (guard) removeFolder();
        });
    } else {
        removeFolder();
    }
    // The log line and done run once teardown has been requested, not after it has completed.
    if (logLine) dependencies.log(*logLine);
    // done is moved into a local, so the probe keeps no callback after reporting; an empty done is
    // skipped.
    if (const Done report_ = std::move(done)) report_(std::move(report));
}

}  // namespace brivel
