#include "ScreenTrackRecorderLive.h"

#include "Foundation/FileLog.h"
#include "Foundation/NumberFormat.h"
#include "RollingChunkWriter.h"
#include "ScreenTrackRecorderLiveChunk.h"
#include "StopStage.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <utility>

namespace brivel {

namespace {

// How much the frames waiting for the encoder may hold: a second of them, so that
// a stall of the encoders on a busy machine delays pictures instead of losing them.
constexpr double queuedFramesSeconds = 1.0;
constexpr std::int64_t queuedFramesBytes = std::int64_t{256} << 20;
constexpr int minQueuedFrames = 8;

int queuedFramesLimit(int configured, int fps, const Dimensions& size) {
    if (configured > 0) return configured;
    const std::int64_t frameBytes = std::max<std::int64_t>(1, std::int64_t{size.width} * size.height * 4);
    const int byTime = static_cast<int>(std::ceil(fps * queuedFramesSeconds));
    const int byMemory = static_cast<int>(std::min<std::int64_t>(queuedFramesBytes / frameBytes, 1 << 20));
    return std::max(minQueuedFrames, std::min(byTime, byMemory));
}
// How long a restarted stream waits for system audio that was not running
// before its picture. The monitor of an output that renders far ahead (a player
// with long buffers; a virtual output with nothing to play) hands over its first
// sound only at the output's next render, up to two seconds after the capture
// began. A take's start does not wait for it: its system audio opens with
// silence up to the first sound (see handleAudio).
constexpr double systemAudioLeadSeconds = 2.0;

void removeQuietly(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

// A start failure as the session sees it.
RecordingError mappedStartError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const RecordingError& e) {
        return e;
    } catch (const CaptureTargetError& e) {
        return RecordingError::captureTarget(e);
    } catch (const ScreenCaptureError& e) {
        if (isScreenPermissionError(e)) {
            FileLog::log("ScreenTrackRecorderLive.start: screen capture refused: " + e.message);
            return RecordingError::permissionDenied("screen");
        }
        return RecordingError::deviceUnavailable("screen: " + e.message);
    } catch (const std::exception& e) {
        return RecordingError::deviceUnavailable(std::string("screen: ") + e.what());
    } catch (...) {
        return RecordingError::deviceUnavailable("screen: start failed");
    }
}

struct FirstFrameGracePeriodElapsed : std::exception {};

}  // namespace

ScreenTrackRecorderLive::ScreenTrackRecorderLive(std::shared_ptr<ScreenCaptureSourceFactory> factory,
                                                 RecordingConfiguration configuration, Dimensions dimensions)
    : ScreenTrackRecorderLive(std::move(factory), std::move(configuration), dimensions, Dependencies{}) {}

ScreenTrackRecorderLive::ScreenTrackRecorderLive(std::shared_ptr<ScreenCaptureSourceFactory> factory,
                                                 RecordingConfiguration configuration, Dimensions dimensions,
                                                 Dependencies deps)
    : captureSourceFactory(std::move(factory)),
      configuration(std::move(configuration)),
      dimensions(dimensions),
      dependencies([&] {
          if (!deps.streams) deps.streams = std::make_shared<ScreenStreamFactoryLive>();
          if (!deps.writers) deps.writers = std::make_shared<MediaChunkWriterFactoryLive>();
          return std::move(deps);
      }()),
      encoderPace(queuedFramesLimit(this->dependencies.maxQueuedFrames, this->configuration.fps, dimensions),
                  this->configuration.fps, SerialQueue::threadName(outputQueueLabel)),
      recordingPrivacyRegions(this->configuration.privacyRegions.value_or(std::vector<PrivacyRegion>{})) {
    systemAudio = dependencies.systemAudio;
    if (!systemAudio) systemAudio = std::make_shared<AudioCaptureLive>();
    // The output queue feeds the encoders, whose threads it starts and which inherit
    // its priority: below the grabs, and below other programs once the take runs
    // (ScreenEncoderPace).
    if (this->configuration.fps < 1) throw std::invalid_argument("screen frame rate must be positive");
}

ScreenTrackRecorderLive::~ScreenTrackRecorderLive() {
    restartQueue.sync([] {});
    if (stream) stream->stop();
    systemAudio->stop();
    outputQueue.sync([] {});
}

// ---- reporters ----

void ScreenTrackRecorderLive::setChunkReporter(ChunkReporter reporter) { chunkReporter.set(std::move(reporter)); }

void ScreenTrackRecorderLive::setHealthReporter(HealthReporter reporter) { healthReporter.set(std::move(reporter)); }

void ScreenTrackRecorderLive::reportChunk(const TrackChunk& chunk) {
    // Without an output to record, the system-audio files are never filled:
    // they are no part of the take and the journal does not hear of them.
    if (chunk.track == RecordingTrack::systemAudio && systemAudioAbsent) return;
    chunkReporter(chunk);
}

void ScreenTrackRecorderLive::reportHealth(const CaptureHealthEvent& event) { healthReporter(event); }

void ScreenTrackRecorderLive::reportChunkOpen(const Chunk& chunk) {
    reportChunk({chunk.track, chunk.outputURL.filename().string(), chunk.sequence, TrackChunkLifecycle::open,
                 secondsOf(chunk.timelineStartPTS), std::nullopt, std::nullopt, std::nullopt});
}

// ---- reads ----

std::optional<double> ScreenTrackRecorderLive::startedAtHostTime() const {
    std::lock_guard lock(stateLock);
    return startedAtHost;
}

std::optional<std::string> ScreenTrackRecorderLive::recordingWarning() const {
    std::lock_guard lock(stateLock);
    if (streamError) return "stream stopped: " + *streamError;
    return systemAudioWarning;
}

std::vector<ScreenContinuation> ScreenTrackRecorderLive::screenContinuations() const {
    std::lock_guard lock(stateLock);
    return continuations;
}

// ---- chunk files ----

// ---- start ----

void ScreenTrackRecorderLive::prepare(const std::filesystem::path& outputPath) {
    discarding = false;
    {
        std::lock_guard lock(stateLock);
        originalOutputURL = outputPath;
        preparedFor.reset();
        writing = false;
    }
    removeQuietly(outputPath);
    // System audio is switched off, or there is no output to record: the take
    // has no system-audio track, which is no loss.
    systemAudioDevice = dependencies.systemAudioDevice ? dependencies.systemAudioDevice() : std::nullopt;
    systemAudioAbsent = !systemAudioDevice;
    try {
        const LiveCaptureSource source = captureSourceFactory->resolve();
        // The sound warms up and the stream gets its first pictures while the
        // encoders open; nothing is written before the start. The picture does
        // not wait for the first sound: an output that hands it over late has
        // its track begin with silence until then.
        startSystemAudio();
        setUpStream(source);
        setUpWriter(outputPath);
    } catch (...) {
        const RecordingError error = mappedStartError(std::current_exception());
        cleanUpAfterStartFailure(outputPath);
        throw error;
    }
    std::lock_guard lock(stateLock);
    preparedFor = outputPath;
}

void ScreenTrackRecorderLive::start(const std::filesystem::path& outputPath) {
    bool isPrepared;
    {
        std::lock_guard lock(stateLock);
        isPrepared = preparedFor == outputPath;
    }
    if (!isPrepared) prepare(outputPath);
    {
        std::lock_guard lock(stateLock);
        preparedFor.reset();
        writing = true;
    }
    // The first frame is the stream's next tick: one now, not one a period away.
    if (stream) stream->tickNow();
    try {
        awaitFirstFrame();
    } catch (...) {
        const RecordingError error = mappedStartError(std::current_exception());
        cleanUpAfterStartFailure(outputPath);
        throw error;
    }
}

void ScreenTrackRecorderLive::setUpWriter(const std::filesystem::path& outputPath) {
    encoderPace.startWaits();  // until the first frame starts the chunk (startChunkIfNeeded)
    outputQueue.sync([&] {
        encoderPace.adjust(0);
        activeChunk = makeChunk(outputPath, 0, encoderPace.speedStep());
        activeSystemAudioChunk = makeSystemAudioChunk(systemAudioInitialURL(outputPath), 0);
        reportChunkOpen(*activeChunk);
        reportChunkOpen(*activeSystemAudioChunk);
    });
}

void ScreenTrackRecorderLive::setUpStream(const LiveCaptureSource& source) {
    int generation;
    {
        std::lock_guard lock(stateLock);
        privacyCaptureFrame = source.cursorFrame;  // top-left origin, like the regions' fractions
        generation = ++streamGeneration;
    }
    startStream(source, generation, false);  // the start began the system audio already
    reportHealth(CaptureHealthEvent::connected(CaptureTrack::screen, true));
    reportHealth(CaptureHealthEvent::connected(CaptureTrack::systemAudio, true));
}

void ScreenTrackRecorderLive::startStream(const LiveCaptureSource& source, int generation, bool withSystemAudio) {
    if (withSystemAudio && !systemAudioRunning) {
        startSystemAudio();
        awaitSystemAudio(systemAudioLeadSeconds);
    }
    ScreenStreamConfiguration streamConfiguration = source.filter;
    streamConfiguration.framesPerSecond = configuration.fps;
    std::unique_ptr<ScreenStream> created = dependencies.streams->make();
    created->start(
        streamConfiguration, [this, generation](ScreenFrame frame) { enqueueFrame(std::move(frame), generation); },
        [this, generation](const ScreenCaptureError& error) { streamDidStop(generation, error); });
    stream = std::move(created);
    std::lock_guard lock(stateLock);
    hasStream = true;
}

void ScreenTrackRecorderLive::awaitFirstFrame() {
    std::future<void> waiting;
    {
        std::lock_guard lock(stateLock);
        if (startedAtHost) return;
        firstFrameWaiter.emplace();
        waiting = firstFrameWaiter->get_future();
    }
    outputQueue.asyncAfter(dependencies.firstFrameGraceSeconds,
                           [this] { resumeFirstFrame(std::make_exception_ptr(FirstFrameGracePeriodElapsed{})); });
    try {
        waiting.get();
    } catch (const FirstFrameGracePeriodElapsed&) {
        FileLog::log("ScreenTrackRecorderLive.awaitFirstFrame: no frame within " +
                     NumberFormat::fixed(dependencies.firstFrameGraceSeconds, 1) + "s: the screen is still, going on");
    }
}

void ScreenTrackRecorderLive::resumeFirstFrame(std::exception_ptr result) {
    std::optional<std::promise<void>> waiter;
    {
        std::lock_guard lock(stateLock);
        waiter = std::move(firstFrameWaiter);
        firstFrameWaiter.reset();
    }
    if (!waiter) return;
    if (result) {
        waiter->set_exception(result);
    } else {
        waiter->set_value();
    }
}

void ScreenTrackRecorderLive::cleanUpAfterStartFailure(const std::filesystem::path& outputPath) {
    if (stream) stream->stop();
    systemAudio->stop();
    systemAudioRunning = false;
    outputQueue.sync([&] {
        if (activeChunk) activeChunk->writer->cancel();
        if (activeSystemAudioChunk) activeSystemAudioChunk->writer->cancel();
        activeChunk.reset();
        activeSystemAudioChunk.reset();
        timelineOriginPTS.reset();
        audioBeforeFirstFrame.clear();
        lastCompleteVideoBuffer.reset();
        lastRawPrivacyFrame.reset();
        lastStillNormalizedPTS.reset();
        nextScreenChunkSequence = 1;
        nextSystemAudioChunkSequence = 1;
    });
    stream.reset();
    {
        std::lock_guard lock(stateLock);
        hasStream = false;
        hasStartedMedia = false;
        preparedFor.reset();
        preparedPicture.reset();
        writing = false;
        isStopping = false;
        startedAtHost.reset();
        streamError.reset();
        systemAudioWarning.reset();
        pauses = {};
    }
    resumeFirstFrame(std::make_exception_ptr(RecordingError::deviceUnavailable("screen: start failed")));
    removeQuietly(outputPath);
    removeQuietly(systemAudioInitialURL(outputPath));
}

// ---- pause, resume ----

// The stream runs on through a pause; each frame and each block of sound is
// judged by when it was captured against the pause and resume calls, so a frame
// still waiting for a busy encoder when the take pauses is written all the same.
void ScreenTrackRecorderLive::pause() {
    const Nanoseconds now = nanosecondsOf(dependencies.clock());
    std::lock_guard lock(stateLock);
    pauses.pause(now);
}

void ScreenTrackRecorderLive::resume() {
    {
        const Nanoseconds now = nanosecondsOf(dependencies.clock());
        std::lock_guard lock(stateLock);
        pauses.resume(now);
    }
    // The frozen frame gets the privacy of now, between two samples.
    outputQueue.sync([this] {
        refreshAnnotations(lastRawPrivacyFrame ? &*lastRawPrivacyFrame : nullptr);
        if (elementPrivacyProvider) {
            const auto regions = elementRegions(std::nullopt);
            lastCompleteVideoBuffer = regions && lastRawPrivacyFrame ? processed(*lastRawPrivacyFrame, *regions) : std::nullopt;
        } else if (annotationProvider && lastRawPrivacyFrame) {
            lastCompleteVideoBuffer = processed(*lastRawPrivacyFrame, {});
        }
        lastAppliedElementRegions.reset();
    });
}

// ---- stop ----

void ScreenTrackRecorderLive::stopCaptureWithTimeout(bool withSystemAudio) {
    try {
        withStopStageTimeout(innerStageSeconds, [this, withSystemAudio](std::stop_token) {
            if (stream) stream->stop();
            if (withSystemAudio) {
                systemAudio->stop();
                systemAudioRunning = false;
            }
        });
    } catch (const StopStageTimeoutError&) {
        FileLog::log("ScreenTrackRecorderLive: screen stop: stopCapture timed out after 5.0s — proceeding to finalize writer anyway");
    }
}

ScreenTrackRecorderLive::ChunkPtr ScreenTrackRecorderLive::takeActiveChunkAfterOutputDrain() {
    return outputQueue.sync([this] { return std::exchange(activeChunk, nullptr); });
}

ScreenTrackRecorderLive::ChunkPtr ScreenTrackRecorderLive::takeActiveSystemAudioChunkAfterOutputDrain() {
    return outputQueue.sync([this] { return std::exchange(activeSystemAudioChunk, nullptr); });
}

void ScreenTrackRecorderLive::sealTakenChunks(ChunkPtr screen, ChunkPtr audio) {
    outputQueue.sync([&] {
        encoderPace.adjust(0);  // the seals' threads start with the queue's priority
        if (screen && !discarding) {
            if (audio && audio->lastNormalizedPTS) appendFrozenFrame(*screen, *audio->lastNormalizedPTS, nullptr);
            else if (lastStillNormalizedPTS) appendFrozenFrame(*screen, *lastStillNormalizedPTS, nullptr);
        }
        if (screen) seal(screen, screen->lastNormalizedPTS);
        if (audio) seal(audio, audio->lastNormalizedPTS);
        if (switchStalls.switches() > 0) FileLog::log("ScreenTrackRecorderLive.stop: " + switchStalls.describe());
    });
}

void ScreenTrackRecorderLive::discard(std::stop_token cancel) {
    discarding = true;
    stop(cancel);
}

void ScreenTrackRecorderLive::stop(std::stop_token cancel) {
    {
        // The session's cancel wakes the wait for a restart (made before the
        // lock is taken: a token already stopped runs it at once).
        std::stop_callback wakeOnCancel(cancel, [this] {
            std::lock_guard lock(stateLock);
            stateChanged.notify_all();
        });
        std::unique_lock lock(stateLock);
        isStopping = true;
        // A restart under way settles first; it gives up at its next step now that stopping is set.
        stateChanged.wait(lock, [&] { return !restartInFlight || cancel.stop_requested(); });
        if (restartInFlight) {
            // The stage is over; the restart gives up at its next step and the
            // destructor stops whatever it started.
            FileLog::log("ScreenTrackRecorderLive.stop: cancelled while a stream restart runs");
            return;
        }
    }
    // The stop waits for the frames still waiting and the last chunks' seals: the encoders
    // stop giving way now, not once the frames before them are through.
    encoderPace.stopWaits();
    stopCaptureWithTimeout(true);
    stream.reset();
    {
        std::lock_guard lock(stateLock);
        hasStream = false;
    }
    reportHealth(CaptureHealthEvent::connected(CaptureTrack::screen, false));
    reportHealth(CaptureHealthEvent::connected(CaptureTrack::systemAudio, false));
    ChunkPtr audio = takeActiveSystemAudioChunkAfterOutputDrain();
    ChunkPtr screen = takeActiveChunkAfterOutputDrain();
    sealTakenChunks(screen, audio);
    waitForOutstandingFinalizations();
    bool wroteNothing;
    {
        std::lock_guard lock(finalizationLock);
        wroteNothing = finalizationTasks.empty();
    }
    {
        std::lock_guard lock(stateLock);
        pauses = {};
        preparedFor.reset();
        preparedPicture.reset();
        writing = false;
    }
    // A take whose screen track holds no frame and no sound is no success.
    if (wroteNothing && !discarding) throw RecordingError::writerFailed("no screen frame was recorded");
}

}  // namespace brivel
