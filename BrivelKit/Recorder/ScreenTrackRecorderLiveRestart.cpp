// The screen recorder's stream death and restart: a stream that dies or stalls
// mid-take is rebuilt into continuation files, within the restart budget.

#include "ScreenTrackRecorderLive.h"

#include "Foundation/FileLog.h"
#include "RecordingContinuation.h"
#include "RollingChunkWriter.h"
#include "ScreenRestartPolicy.h"
#include "ScreenTrackRecorderLiveChunk.h"

#include <system_error>

namespace brivel {

namespace {

// Deletes the file if it is there; a missing file or any error is ignored.
void removeQuietly(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

std::string describeError(std::exception_ptr error) { return RollingChunkWriter::describe(error); }

}  // namespace

// Runs on restartQueue so it cannot overlap a restart. Returns false when there is no stream or
// the stream is not a ScreenStreamLive.
bool ScreenTrackRecorderLive::breakStreamConnection() {
    return restartQueue.sync([this] {
        auto* live = dynamic_cast<ScreenStreamLive*>(stream.get());
        if (!live) return false;
        live->breakConnection();
        return true;
    });
}

void ScreenTrackRecorderLive::streamDidStop(int generation, const ScreenCaptureError& error) {
    bool midRecording = false;
    {
        std::lock_guard lock(stateLock);
        if (isStopping) return;  // a stop of our own is no failure
        // The generation check keeps a late stop from an older stream from setting the current
        // stream's error. Only a death after media has started counts as mid-recording and leads
        // to a restart.
        if (hasStream && generation == streamGeneration) {
            streamError = error.message;
            midRecording = hasStartedMedia;
        }
    }
    reportHealth(CaptureHealthEvent::failed(CaptureTrack::screen, error.message));
    reportHealth(CaptureHealthEvent::failed(CaptureTrack::systemAudio, error.message));
    FileLog::log(std::string("ScreenTrackRecorderLive.didStopWithError: screen stream died ") +
                 (midRecording ? "mid-recording" : "during start") + ": " + error.message);
    // The error handed on is a permission denial when the stream reports missing screen
    // permission, and otherwise a device-unavailable error carrying the message.
    resumeFirstFrame(std::make_exception_ptr(isScreenPermissionError(error)
                                                 ? RecordingError::permissionDenied("screen")
                                                 : RecordingError::deviceUnavailable("screen: " + error.message)));
    if (midRecording) restartQueue.async([this] { handleStreamDeathMidRecording(false); });
}

void ScreenTrackRecorderLive::recoverStalledStream() {
    {
        std::lock_guard lock(stateLock);
        // There is no recovery while stopping or paused, with no stream, or before media has
        // started. The stalled stream is passed true so that it is stopped first.
        if (isStopping || pauses.isPaused() || !hasStream || !hasStartedMedia) return;
        streamError = "screen stream stalled";
    }
    reportHealth(CaptureHealthEvent::failed(CaptureTrack::screen, "screen stream stalled"));
    restartQueue.sync([this] { handleStreamDeathMidRecording(true); });
}

void ScreenTrackRecorderLive::handleStreamDeathMidRecording(bool stopCurrentStream) {
    int attempt = 0;
    std::optional<std::filesystem::path> original;
    {
        std::lock_guard lock(stateLock);
        // A restart is claimed only when not stopping, none is in flight, and the policy allows
        // another at this count. The attempt number is 1-based, so the first restart writes into
        // continuationURL(original, 1).
        if (!isStopping && !restartInFlight && ScreenRestartPolicy::decide(restartCount) == ScreenRestartPolicy::Decision::attempt) {
            attempt = ++restartCount;
            restartInFlight = true;
        }
        original = originalOutputURL;
    }
    // Attempt is also 0 while stopping or while another restart is in flight.
    if (attempt == 0) {
        FileLog::log("ScreenTrackRecorderLive.handleStreamDeathMidRecording: restart budget exhausted — giving up, screen stays partial from this death point");
        return;
    }
    // Clears the in-flight flag and wakes waiters on stateChanged. Every exit after a claimed
    // attempt calls it, or no later restart could be claimed.
    const auto settle = [this] {
        std::lock_guard lock(stateLock);
        restartInFlight = false;
        stateChanged.notify_all();
    };
    if (!original) {
        FileLog::log("ScreenTrackRecorderLive.handleStreamDeathMidRecording: no original output URL recorded, cannot restart");
        settle();
        return;
    }
    const auto stopping = [this] {
        std::lock_guard lock(stateLock);
        return isStopping;
    };
    // The dead (or stalled) stream ends; what it wrote is sealed. When the
    // take's stop has begun meanwhile, the restart leaves the rest to it.
    if (stopCurrentStream) stopCaptureWithTimeout(false);
    // Stopping is checked again after each slow step, so a stop that began meanwhile takes over
    // the rest.
    if (stopping()) return settle();
    // Both active chunks are taken and sealed before the old stream is torn down, with the audio
    // chunk taken first.
    ChunkPtr audio = takeActiveSystemAudioChunkAfterOutputDrain();
    ChunkPtr screen = takeActiveChunkAfterOutputDrain();
    sealTakenChunks(screen, audio);
    // A failed finalization does not block the restart.
    try {
        waitForOutstandingFinalizations();
    } catch (...) {
    }
    if (stream) stream->stop();
    stream.reset();
    {
        std::lock_guard lock(stateLock);
        hasStream = false;
    }
    if (stopping()) return settle();

    const std::filesystem::path url = RecordingContinuation::continuationURL(*original, attempt);
    FileLog::log("ScreenTrackRecorderLive.handleStreamDeathMidRecording: attempting restart into " + url.filename().string());
    try {
        // Any failure lets the take go on without screen: both tracks are reported failed, and the
        // restart still settles.
        restartCapture(url);
        reportHealth(CaptureHealthEvent::connected(CaptureTrack::screen, true));
        reportHealth(CaptureHealthEvent::connected(CaptureTrack::systemAudio, true));
        FileLog::log("ScreenTrackRecorderLive.handleStreamDeathMidRecording: restart succeeded, screen capture resumed into " +
                     url.filename().string());
    } catch (...) {
        const std::string reason = describeError(std::current_exception());
        reportHealth(CaptureHealthEvent::failed(CaptureTrack::screen, reason));
        reportHealth(CaptureHealthEvent::failed(CaptureTrack::systemAudio, reason));
        FileLog::log("ScreenTrackRecorderLive.handleStreamDeathMidRecording: restart failed: " + reason +
                     " — continuing recording with camera/mic only, screen stays partial");
    }
    settle();
}

void ScreenTrackRecorderLive::restartCapture(const std::filesystem::path& url) {
    // A leftover file at the continuation path is removed before it is written into.
    removeQuietly(url);
    const LiveCaptureSource source = captureSourceFactory->resolve();
    int generation;
    {
        std::lock_guard lock(stateLock);
        privacyCaptureFrame = source.cursorFrame;
        // The generation is bumped under the lock before the stopping check. Even a restart
        // abandoned here therefore stops callbacks from older streams from matching.
        generation = ++streamGeneration;
        if (isStopping) throw RecordingError::deviceUnavailable("screen: recording stopped");
    }
    ChunkPtr screen;
    ChunkPtr audio;
    outputQueue.sync([&] {
        // Sequence numbers are consumed here and are not given back if the start fails.
        screen = makeChunk(url, nextScreenChunkSequence++, encoderPace.speedStep());
        audio = makeSystemAudioChunk(systemAudioInitialURL(url), nextSystemAudioChunkSequence++);
        activeChunk = screen;
        activeSystemAudioChunk = audio;
        reportChunkOpen(*screen);
        reportChunkOpen(*audio);
    });
    try {
        startStream(source, generation, true);
    } catch (...) {
        // On a failed start, the chunks are detached on outputQueue first, then cancelled and
        // reported failed, and the error is rethrown to the caller.
        outputQueue.sync([&] {
            activeChunk.reset();
            activeSystemAudioChunk.reset();
        });
        screen->writer->cancel();
        audio->writer->cancel();
        reportChunk({RecordingTrack::screen, url.filename().string(), screen->sequence, TrackChunkLifecycle::failed,
                     std::nullopt, std::nullopt, std::nullopt, std::nullopt});
        reportChunk({RecordingTrack::systemAudio, audio->outputURL.filename().string(), audio->sequence,
                     TrackChunkLifecycle::failed, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
        throw;
    }
    const double now = dependencies.clock();
    std::lock_guard lock(stateLock);
    // The continuation is recorded with the clock's time of the restart, and the stream error is
    // cleared.
    continuations.push_back({url.filename().string(), now});
    streamError.reset();
}

}  // namespace brivel
