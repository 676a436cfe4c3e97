#include "ScreenTrackRecorderLive.h"

#include "Foundation/FileLog.h"
#include "Foundation/NumberFormat.h"
#include "Foundation/Processors.h"
#include "RollingChunkWriter.h"
#include "ScreenTrackRecorderLiveChunk.h"
#include "StopStage.h"

#include "Platform/ThreadPriority.h"
#include "Project/MediaDurationProbe.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <system_error>
#include <thread>
#include <utility>

namespace brivel {

namespace {

constexpr double innerStageSeconds = 5.0;
// The nice value of the encoding side: a little below ordinary work. Every grab
// waits for the display server, and where the server shares the encoders'
// scheduling group (a session started on the desktop, or a system without
// per-session groups) the encoders at ordinary priority kept it waiting: with 8
// busy processes beside a take, the grabs stalled more often and for longer, and
// the encoders caught up ahead of other work more often, which kept the server
// waiting again. Frames that wait for the encoder are not lost: the encoder
// catches up as below once they pile up.
constexpr int encoderNiceValue = 5;
// While frames pile up for it, the encoder catches up level with other work,
// until the queue is empty again. Not ahead of it: the display server and the
// programs being recorded then wait for the encoder, and every picture they
// have not drawn or handed over by a tick is lost, while a waiting frame is not
// (with 8 busy processes beside a take, catching up ahead of other work lost
// more pictures than it saved). A busy machine is met with a faster preset.
constexpr int encoderCatchUpNiceValue = 0;
// Only when the frames waiting near the end of their room does the encoder run
// ahead of other work, where the system allows it, until the queue is empty
// again: a frame about to be dropped is a picture certainly lost.
constexpr int encoderRescueNiceValue = -5;
// How much the frames waiting for the encoder may hold: a second of them, so that
// a stall of the encoders on a busy machine delays pictures instead of losing them.
constexpr double queuedFramesSeconds = 1.0;
constexpr std::int64_t queuedFramesBytes = std::int64_t{256} << 20;
constexpr int minQueuedFrames = 8;

// Frames waiting that mean the encoder is behind: it steps to a faster preset at
// the next chunk and catches up ahead of other work. A quarter of a second of
// them, or half the room where that holds less: far less than the room, so that
// the encoder is sped up long before a picture is lost.
constexpr double behindFramesSeconds = 0.25;

int behindFramesThreshold(int limit, int fps) {
    return std::max(1, std::min((limit + 1) / 2, static_cast<int>(std::ceil(fps * behindFramesSeconds))));
}

// The threads the screen's encoder cuts each frame across: four for 1080p at 30
// frames a second, more for more pixels a second (as far as the cores go), at
// least two. The encoder would take about one a core by itself, but a frame is
// done only once its last slice is, and on a busy machine every thread is one
// more wake-up waiting for a core: with 8 busy processes beside a take, four
// threads waited about half as long to run as eight did, for a little less work
// a frame, and took fewer cores from the programs being recorded.
int screenEncoderThreads(const Dimensions& size, int fps) {
    const double pixelsPerSecond = double(size.width) * size.height * std::max(1, fps);
    const int wanted = static_cast<int>(std::ceil(4 * pixelsPerSecond / (1920.0 * 1080.0 * 30.0)));
    const int cores = std::max(2, usableProcessors());
    return std::clamp(wanted, 2, cores);
}

// Frames waiting that leave the encoder little room before frames are dropped:
// three quarters of the room (and more than the behind threshold).
int rescueFramesThreshold(int limit, int behind) { return std::max(behind + 1, (limit * 3 + 3) / 4); }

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

std::optional<double> secondsOf(const std::optional<Nanoseconds>& t) {
    if (!t) return std::nullopt;
    return brivel::secondsOf(*t);
}

void removeQuietly(const std::filesystem::path& file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

std::string describeError(std::exception_ptr error) { return RollingChunkWriter::describe(error); }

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
      queuedFramesLimit(brivel::queuedFramesLimit(this->dependencies.maxQueuedFrames, this->configuration.fps, dimensions)),
      behindFrames(behindFramesThreshold(queuedFramesLimit, this->configuration.fps)),
      rescueFrames(rescueFramesThreshold(queuedFramesLimit, behindFrames)),
      recordingPrivacyRegions(this->configuration.privacyRegions.value_or(std::vector<PrivacyRegion>{})) {
    systemAudio = dependencies.systemAudio;
    if (!systemAudio) systemAudio = std::make_shared<AudioCaptureLive>();
    // The output queue feeds the encoders, whose threads it starts and which inherit
    // its priority: below the grabs, and below other programs once the take runs
    // (adjustEncoderPriority).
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

ScreenTrackRecorderLive::ChunkPtr ScreenTrackRecorderLive::makeChunk(const std::filesystem::path& url, int sequence,
                                                                     int speedStep) {
    VideoChunkFormat format;
    format.width = dimensions.width;
    format.height = dimensions.height;
    format.bitRate = configuration.videoBitrate();
    format.expectedFrameRate = configuration.fps;
    format.maxKeyFrameInterval = configuration.fps * 2;
    format.speedStep = speedStep;
    format.threads = screenEncoderThreads(dimensions, configuration.fps);
    auto chunk = std::make_shared<Chunk>();
    chunk->outputURL = url;
    chunk->sequence = sequence;
    chunk->track = RecordingTrack::screen;
    try {
        chunk->writer = dependencies.writers->create(url, format);
    } catch (const MediaChunkWriterError& e) {
        throw RecordingError::writerFailed(e.stage == MediaChunkWriterError::Stage::input ? "cannot add screen video input"
                                                                                           : e.message);
    }
    return chunk;
}

std::filesystem::path ScreenTrackRecorderLive::rotatedChunkURL(const Chunk& after) const {
    const std::filesystem::path base = originalOutputURL.value_or(after.outputURL);
    return RollingChunkWriter::chunkPath(base.parent_path() / (base.stem().string() + ".mp4"), nextScreenChunkSequence);
}

void ScreenTrackRecorderLive::seal(ChunkPtr chunk, std::optional<Nanoseconds> endPTS) {
    if (!chunk) return;
    chunk->lastPicture.reset();  // back to the privacy processor's few frames while the file finishes
    // Nothing of a take thrown away is kept: its open files are abandoned rather than
    // finished, which would encode the frames still inside the encoder first.
    if (discarding) {
        chunk->writer->cancel();
        return;
    }
    const ChunkReporter reporter =
        chunk->track == RecordingTrack::systemAudio && systemAudioAbsent ? ChunkReporter{} : chunkReporter.get();
    const std::optional<double> start = secondsOf(chunk->timelineStartPTS);
    std::optional<double> end;
    if (endPTS && timelineOriginPTS) end = std::max(0.0, brivel::secondsOf(*endPTS - *timelineOriginPTS));
    const std::string file = chunk->outputURL.filename().string();
    if (!chunk->normalizedStartPTS) {
        // Nothing reached it before the stop (a take stopped at once, a system sound that brought
        // none): there is nothing to keep, and nothing was lost.
        FileLog::log("ScreenTrackRecorderLive.seal: " + file + " received nothing before its end; left out");
        chunk->writer->cancel();
        if (reporter)
            reporter({chunk->track, file, chunk->sequence, TrackChunkLifecycle::failed, start, end, std::nullopt, std::nullopt});
        return;
    }
    const double limit = dependencies.finishLimitSeconds;
    std::shared_future<FinalizationResult> job = std::async(std::launch::async, [chunk, reporter, start, end, file, limit] {
        // The stage waits for finish() to return even past its limit, so its
        // answer is known either way. A file that did finish, however late, is
        // whole: it is kept and reported sealed, never cancelled (a cancel
        // removes the file).
        std::optional<bool> finished;
        bool late = false;
        try {
            withStopStageTimeout(limit, [&](std::stop_token) { finished = chunk->writer->finish(); });
        } catch (const StopStageTimeoutError&) {
            late = true;
        } catch (...) {
        }
        const bool completed = finished.value_or(false);
        std::optional<std::int64_t> bytes;
        std::optional<double> mediaDuration;
        if (!completed) chunk->writer->cancel();
        if (completed) {
            std::error_code error;
            const auto size = std::filesystem::file_size(chunk->outputURL, error);
            if (!error) bytes = static_cast<std::int64_t>(size);
            mediaDuration = MediaDurationProbe::duration(chunk->outputURL);
            if (late) FileLog::log("ScreenTrackRecorderLive.seal: " + file + " finished after the time limit; kept");
        } else if (chunk->track == RecordingTrack::screen) {
            FileLog::log("ScreenTrackRecorderLive.seal: " + file + " failed: " + chunk->writer->error().value_or("no error"));
        }
        const TrackChunkLifecycle lifecycle = completed ? TrackChunkLifecycle::finalized : TrackChunkLifecycle::failed;
        if (reporter) reporter({chunk->track, file, chunk->sequence, lifecycle, start, end, bytes, mediaDuration});
        return FinalizationResult{chunk->track, chunk->sequence, completed};
    }).share();
    std::lock_guard lock(finalizationLock);
    finalizationTasks.push_back(std::move(job));
}

void ScreenTrackRecorderLive::waitForOutstandingFinalizations() {
    std::vector<std::shared_future<FinalizationResult>> tasks;
    {
        std::lock_guard lock(finalizationLock);
        tasks = finalizationTasks;
    }
    if (tasks.empty()) return;
    const std::vector<FinalizationResult> results =
        withStopStageTimeout(innerStageSeconds, [&](std::stop_token cancel) {
            std::vector<FinalizationResult> collected;
            for (auto& task : tasks) {
                while (task.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
                    if (cancel.stop_requested()) return collected;
                }
                collected.push_back(task.get());
            }
            return collected;
        });
    bool screenSucceeded = false, systemAudioSucceeded = false, screenFailed = false, systemAudioFailed = false;
    for (const auto& r : results) {
        bool& ok = r.track == RecordingTrack::screen ? screenSucceeded : systemAudioSucceeded;
        bool& failed = r.track == RecordingTrack::screen ? screenFailed : systemAudioFailed;
        (r.succeeded ? ok : failed) = true;
    }
    std::optional<std::string> warning;
    if (screenFailed) {
        warning = "some screen video chunks failed to finalize";
    } else if (systemAudioFailed) {
        warning = "system audio chunks failed to finalize";
    }
    if (!warning) return;
    {
        std::lock_guard lock(stateLock);
        systemAudioWarning = warning;
    }
    if (!screenSucceeded && !systemAudioSucceeded)
        throw RecordingError::writerFailed("screen and system audio chunk finalization failed");
}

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
    encoderStarting = true;  // until the first frame starts the chunk (startChunkIfNeeded)
    encoderStopping = false;
    outputQueue.sync([&] {
        adjustEncoderPriority(0);
        activeChunk = makeChunk(outputPath, 0, encoderSpeedStep);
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
        FileLog::log("screen start: no frame within " + NumberFormat::fixed(dependencies.firstFrameGraceSeconds, 1) +
                     "s (static screen?) — proceeding");
        FileLog::log("ScreenTrackRecorderLive.awaitFirstFrame: no first frame yet: the screen is still, going on");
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
        adjustEncoderPriority(0);  // the seals' threads start with the queue's priority
        if (screen && !discarding) {
            if (audio && audio->lastNormalizedPTS) appendFrozenFrame(*screen, *audio->lastNormalizedPTS, nullptr);
            else if (lastStillNormalizedPTS) appendFrozenFrame(*screen, *lastStillNormalizedPTS, nullptr);
        }
        if (screen) seal(screen, screen->lastNormalizedPTS);
        if (audio) seal(audio, audio->lastNormalizedPTS);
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
    // stop giving way now, not once the frames before them are through. The queue's own
    // next step settles the level; a refusal here changes nothing.
    encoderStopping = true;
    const std::string encoders = SerialQueue::threadName(outputQueue.label());
    if (setNiceValueOfThreadsNamed(encoders, encoderRescueNiceValue) == 0)
        setNiceValueOfThreadsNamed(encoders, encoderCatchUpNiceValue);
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

// ---- samples ----

void ScreenTrackRecorderLive::enqueueFrame(ScreenFrame frame, int generation) {
    bool full = false;
    std::optional<Nanoseconds> refersTo;  // of an idle frame: the picture it says is unchanged
    std::shared_ptr<ScreenElementPrivacyProviding> watcher;
    {
        std::lock_guard lock(stateLock);
        watcher = grabWatcher;
    }
    // Where the picked elements' windows are as the picture is grabbed: the frame may be blurred
    // much later on a busy machine, and they may have moved by then.
    if (watcher) watcher->frameGrabbed(std::chrono::duration<double>(frame.captureTime).count());
    {
        std::lock_guard lock(stateLock);
        if (generation != streamGeneration) return;
        if (!writing) {
            // Prepared, not started: nothing is written yet. The last picture is kept, for a
            // still screen sends no new one after the start, only word that it is unchanged.
            if (frame.status == ScreenFrame::Status::complete && frame.picture) preparedPicture = frame.picture;
            return;
        }
        if (preparedPicture) {
            if (frame.status == ScreenFrame::Status::idle) {
                frame.status = ScreenFrame::Status::complete;
                frame.picture = preparedPicture;
            }
            preparedPicture.reset();
        }
        // The encoder is behind: drop and count instead of queueing without bound.
        full = frame.status == ScreenFrame::Status::complete && queuedFrames >= queuedFramesLimit;
        // The encoder needs more time than the frames give it.
        if (frame.status == ScreenFrame::Status::complete && queuedFrames >= behindFrames)
            encoderFellBehind = true;
        // Frames near the end of their room (or past it) call for the fastest preset.
        if (frame.status == ScreenFrame::Status::complete && (full || queuedFrames >= rescueFrames))
            encoderNearlyOutOfRoom = true;
        if (!full) ++queuedFrames;
        if (frame.status == ScreenFrame::Status::complete) lastCompleteFrameCaptureTime = frame.captureTime;
        // A picture turned away is not written, but it is the screen as it is then: the words that
        // the screen is unchanged that follow refer to it. The newest one is kept.
        if (frame.status == ScreenFrame::Status::complete && frame.picture) {
            lastDeliveredPicture = frame.captureTime;
            if (full) skippedPicture = frame;
        } else {
            refersTo = lastDeliveredPicture;
        }
    }
    if (full) {
        reportHealth(CaptureHealthEvent::dropped(CaptureTrack::screen, 1));
        return;
    }
    const Nanoseconds period = nanosecondsPerSecond / configuration.fps;
    outputQueue.async([this, frame = std::move(frame), period, refersTo] {
        int waiting;
        std::optional<ScreenFrame> skipped;
        const bool complete = frame.status == ScreenFrame::Status::complete && frame.picture;
        {
            std::lock_guard lock(stateLock);
            waiting = --queuedFrames;
            if (skippedPicture && (complete ? skippedPicture->captureTime < frame.captureTime
                                            : refersTo && skippedPicture->captureTime == *refersTo))
                skipped = std::exchange(skippedPicture, std::nullopt);
        }
        adjustEncoderPriority(waiting);
        if (discarding) return;
        if (complete) {
            rawPictureGrabbedAt = frame.captureTime;
            rawPictureState = RawPictureState::written;
        } else if (skipped) {
            // Word that the screen is unchanged since a picture that was turned away: that picture
            // is the screen now, and it goes out with this word.
            MediaSample raw;
            raw.presentationTime = skipped->captureTime;
            raw.duration = period;
            raw.video = skipped->picture;
            lastRawPrivacyFrame = std::move(raw);
            rawPictureGrabbedAt = skipped->captureTime;
            rawPictureState = RawPictureState::unwritten;
        } else if (refersTo && rawPictureGrabbedAt != refersTo) {
            // ... since a picture turned away and already replaced by a newer one turned away: the
            // last picture written is not the screen any more, and is not sent again.
            rawPictureState = RawPictureState::outdated;
        }
        MediaSample sample;
        sample.presentationTime = frame.captureTime;
        sample.duration = period;
        sample.video = frame.picture;
        handleVideo(sample, complete);
    });
}

void ScreenTrackRecorderLive::handleVideo(const MediaSample& frame, bool complete) {
    if (complete) lastRawPrivacyFrame = frame;
    Nanoseconds offset{0};
    {
        std::lock_guard lock(stateLock);
        if (frame.presentationTime) {
            const std::optional<Nanoseconds> judged = pauses.offsetAt(*frame.presentationTime);
            if (!judged) return;  // captured while paused
            offset = *judged;
        } else if (pauses.isPaused()) {
            return;
        }
    }
    reportHealth(CaptureHealthEvent::heartbeat(CaptureTrack::screen));
    if (!complete) {
        if (frame.presentationTime) {
            resendForIdle(*frame.presentationTime);
            keepStillScreenGoing(*frame.presentationTime - offset, offset);
        }
        return;
    }
    const std::optional<std::vector<PrivacyRegion>> elements = elementRegions(frame.presentationTime);
    if (!elements) {
        reportHealth(CaptureHealthEvent::dropped(CaptureTrack::screen, 1));
        return;
    }
    refreshAnnotations(&frame);
    std::optional<MediaSample> done = processed(frame, *elements);
    if (!done) {
        reportHealth(CaptureHealthEvent::dropped(CaptureTrack::screen, 1));
        return;
    }
    lastCompleteVideoBuffer = done;
    lastAppliedElementRegions = *elements;
    if (!done->presentationTime) {
        reportHealth(CaptureHealthEvent::dropped(CaptureTrack::screen, 1));
        return;
    }
    const Nanoseconds normalized = *done->presentationTime - offset;
    reportHealth(CaptureHealthEvent::sample(CaptureTrack::screen, std::max<std::int64_t>(0, done->byteCount())));
    if (!activeChunk) return;
    if (activeChunk->normalizedStartPTS && normalized - *activeChunk->normalizedStartPTS >= 5 * nanosecondsPerSecond)
        rotate(normalized, offset);
    if (!activeChunk) return;
    Chunk& chunk = *activeChunk;
    startChunkIfNeeded(chunk, normalized, offset);
    if (!audioBeforeFirstFrame.empty()) replayAudioBeforeFirstFrame();
    if ((chunk.normalizedStartPTS && normalized < *chunk.normalizedStartPTS) ||
        (chunk.lastNormalizedPTS && normalized <= *chunk.lastNormalizedPTS) || !chunk.writer->isReadyForMoreMediaData()) {
        reportHealth(CaptureHealthEvent::dropped(CaptureTrack::screen, 1));
        return;
    }
    std::optional<MediaSample> copy = done->shifted(offset + *chunk.normalizedStartPTS);
    if (!copy) {
        reportHealth(CaptureHealthEvent::dropped(CaptureTrack::screen, 1));
        return;
    }
    if (chunk.writer->append(*copy)) {
        chunk.lastNormalizedPTS = chunk.lastNormalizedPTS ? std::max(*chunk.lastNormalizedPTS, normalized) : normalized;
        chunk.lastPicture = std::move(copy);
    } else {
        reportHealth(CaptureHealthEvent::failed(CaptureTrack::screen, chunk.writer->error().value_or("screen append failed")));
    }
}

void ScreenTrackRecorderLive::resendForIdle(Nanoseconds idleTime) {
    if (!lastRawPrivacyFrame || rawPictureState == RawPictureState::outdated) return;
    bool resend = rawPictureState == RawPictureState::unwritten ||
                  (annotationProvider &&
                   (!appliedAnnotationRevision || *appliedAnnotationRevision != annotationProvider->annotationRevision()));
    if (!resend) {
        if (!elementPrivacyProvider) return;
        const auto answer = elementRegions(std::nullopt);
        if (!answer) return;
        if (lastAppliedElementRegions && *lastAppliedElementRegions == *answer) return;
        resend = true;
    }
    if (!lastRawPrivacyFrame->presentationTime) return;
    std::optional<MediaSample> copy = lastRawPrivacyFrame->shifted(*lastRawPrivacyFrame->presentationTime - idleTime);
    if (!copy) return;
    rawPictureState = RawPictureState::written;
    handleVideo(*copy, true);
}

// Without system audio nothing else moves a still screen on: the word that it is
// unchanged rotates it every 5 seconds like a frame would, the new chunk opening with
// the frozen frame, and the take's last chunk is held to the latest such word at the
// stop. Otherwise a take over a screen that never changes keeps one picture in one
// file, a fraction of a second long, however long the take ran.
void ScreenTrackRecorderLive::keepStillScreenGoing(Nanoseconds normalized, Nanoseconds pauseOffset) {
    if (activeSystemAudioChunk && activeSystemAudioChunk->normalizedStartPTS) return;  // the sound rotates it
    if (!activeChunk || !activeChunk->normalizedStartPTS || !lastCompleteVideoBuffer) return;
    if (normalized - *activeChunk->normalizedStartPTS >= 5 * nanosecondsPerSecond) {
        const MediaSample frozen = *lastCompleteVideoBuffer;
        rotateStillScreen(normalized, pauseOffset, frozen);
    }
    lastStillNormalizedPTS = normalized;
}

void ScreenTrackRecorderLive::startChunkIfNeeded(Chunk& chunk, Nanoseconds normalized, Nanoseconds pauseOffset) {
    if (chunk.normalizedStartPTS) return;
    chunk.normalizedStartPTS = normalized;
    if (!timelineOriginPTS) timelineOriginPTS = normalized;
    chunk.timelineStartPTS = normalized - *timelineOriginPTS;
    {
        std::lock_guard lock(stateLock);
        hasStartedMedia = true;
        // Anchored at the first frame's capture, as the other tracks are at their first samples'.
        if (!startedAtHost) startedAtHost = secondsOf(normalized + pauseOffset);
    }
    reportChunkOpen(chunk);
    // The start waits no longer: the encoders take the level of a running take.
    if (chunk.track == RecordingTrack::screen && encoderStarting.exchange(false)) adjustEncoderPriority(0);
    resumeFirstFrame(nullptr);
}

ScreenTrackRecorderLive::ChunkPtr ScreenTrackRecorderLive::makeRotatedChunk(RecordingTrack track, const std::string& failureLog) {
    // The next file only: the track's encoder goes on into it (MediaChunkWriterFactoryLive),
    // so the switch costs a file and its header, and holds up no frame behind it.
    const bool screen = track == RecordingTrack::screen;
    const Chunk& current = screen ? *activeChunk : *activeSystemAudioChunk;
    const std::filesystem::path url = screen ? rotatedChunkURL(current) : rotatedSystemAudioChunkURL(current);
    const int sequence = screen ? nextScreenChunkSequence++ : nextSystemAudioChunkSequence++;  // used even when it fails
    if (screen) stepUpEncoderSpeedIfBehind();
    try {
        return screen ? makeChunk(url, sequence, encoderSpeedStep) : makeSystemAudioChunk(url, sequence);
    } catch (...) {
        FileLog::log(failureLog + describeError(std::current_exception()));
        return nullptr;
    }
}

void ScreenTrackRecorderLive::stepUpEncoderSpeedIfBehind() {
    bool behind, outOfRoom;
    {
        std::lock_guard lock(stateLock);
        behind = std::exchange(encoderFellBehind, false);
        outOfRoom = std::exchange(encoderNearlyOutOfRoom, false);
    }
    // A busy machine costs compression, never captured pictures: the chunks
    // from here on are encoded faster, for the rest of the take. Pictures
    // lost, or nearly lost, call for the fastest at once, not one step per
    // chunk: the encoder that catches up then runs ahead of the programs being
    // recorded, and the sooner it needs less the sooner they get the cores back.
    // A faster preset is an encoder of its own (x264 cannot change its preset while it
    // runs): it opens at this switch, on the output queue, at most twice a take.
    if (!behind || encoderSpeedStep >= VideoChunkFormat::maxSpeedStep) return;
    encoderSpeedStep = outOfRoom ? VideoChunkFormat::maxSpeedStep : encoderSpeedStep + 1;
    FileLog::log("ScreenTrackRecorderLive.rotate: the encoder fell behind, the next chunks encode at speed step " +
                 std::to_string(encoderSpeedStep));
}

int ScreenTrackRecorderLive::niceValueOf(EncoderPriority priority) {
    return priority == EncoderPriority::ahead   ? encoderRescueNiceValue
           : priority == EncoderPriority::level ? encoderCatchUpNiceValue
                                                : encoderNiceValue;
}

void ScreenTrackRecorderLive::adjustEncoderPriority(int waitingFrames) {
    // Raised as frames pile up, lowered only once none waits.
    EncoderPriority wanted = encoderPriority;
    if (encoderStarting || encoderStopping) wanted = EncoderPriority::ahead;
    else if (waitingFrames == 0) wanted = EncoderPriority::below;
    else if (waitingFrames >= rescueFrames) wanted = EncoderPriority::ahead;
    else if (waitingFrames >= behindFrames && encoderPriority == EncoderPriority::below) wanted = EncoderPriority::level;
    wanted = std::min(wanted, encoderPriorityAllowed);
    if (wanted == encoderPriority) return;
    const int nice = niceValueOf(wanted);
    // The output queue's thread and the encoder threads it started, which carry its name:
    // the track's encoder is opened on this queue (at the start, and at a switch that
    // speeds it up), and libx264 gives no other handle on its threads than their name.
    // Kept with one encoder a take: it serves a busy machine, not the chunk switch.
    const int changed = setNiceValueOfThreadsNamed(SerialQueue::threadName(outputQueue.label()), nice);
    if (wanted > encoderPriority && changed == 0) {
        // Not allowed here (lowering a nice value needs the right to): the
        // threads keep the level they had, and that one is not asked for again.
        encoderPriorityAllowed = static_cast<EncoderPriority>(static_cast<int>(wanted) - 1);
        return;
    }
    encoderPriority = wanted;
}

void ScreenTrackRecorderLive::rotate(Nanoseconds normalized, Nanoseconds pauseOffset) {
    if (!activeChunk) return;
    ChunkPtr next = makeRotatedChunk(RecordingTrack::screen, "ScreenTrackRecorderLive.rotate: writer rotation failed: ");
    if (!next) return;
    ChunkPtr old = std::exchange(activeChunk, next);
    // The old file ends where the new one begins. Pictures lost just before the switch (turned
    // away by a busy encoder, or without a privacy answer) would leave it short of that time and
    // the take's tracks out of step: its last picture is held until then, as a player would.
    const Nanoseconds period = nanosecondsPerSecond / configuration.fps;
    if (old->lastPicture && old->lastNormalizedPTS && normalized - *old->lastNormalizedPTS >= 2 * period)
        appendFrozenFrame(*old, normalized - period, &*old->lastPicture);
    startChunkIfNeeded(*activeChunk, normalized, pauseOffset);
    seal(old, normalized);
}

void ScreenTrackRecorderLive::appendFrozenFrame(Chunk& chunk, Nanoseconds at, const MediaSample* frozenFrame) {
    if (!chunk.normalizedStartPTS || at < *chunk.normalizedStartPTS) return;
    if (chunk.lastNormalizedPTS && at <= *chunk.lastNormalizedPTS) return;
    if (!chunk.writer->isReadyForMoreMediaData()) return;
    const MediaSample* frame = frozenFrame ? frozenFrame : (lastCompleteVideoBuffer ? &*lastCompleteVideoBuffer : nullptr);
    if (!frame || !frame->presentationTime) return;
    std::optional<MediaSample> copy = frame->shifted(*frame->presentationTime - (at - *chunk.normalizedStartPTS));
    if (copy && chunk.writer->append(*copy)) {
        chunk.lastNormalizedPTS = chunk.lastNormalizedPTS ? std::max(*chunk.lastNormalizedPTS, at) : at;
        chunk.lastPicture = std::move(copy);
    }
}

void ScreenTrackRecorderLive::rotateStillScreen(Nanoseconds normalized, Nanoseconds pauseOffset,
                                                const MediaSample& frozenFrame) {
    if (!activeChunk) return;
    ChunkPtr next =
        makeRotatedChunk(RecordingTrack::screen, "ScreenTrackRecorderLive.rotate(audio): writer rotation failed: ");
    if (!next) return;
    ChunkPtr old = activeChunk;
    appendFrozenFrame(*old, normalized, &frozenFrame);
    activeChunk = next;
    startChunkIfNeeded(*next, normalized, pauseOffset);
    bool refused = false;
    if (next->writer->isReadyForMoreMediaData() && frozenFrame.presentationTime) {
        std::optional<MediaSample> seed = frozenFrame.shifted(*frozenFrame.presentationTime);
        if (seed) {
            if (next->writer->append(*seed)) {
                next->lastNormalizedPTS = next->lastNormalizedPTS ? std::max(*next->lastNormalizedPTS, normalized) : normalized;
                next->lastPicture = std::move(seed);
                seal(old, normalized);
                return;
            }
            refused = true;
        }
    }
    activeChunk = old;
    next->writer->cancel();
    reportChunk({RecordingTrack::screen, next->outputURL.filename().string(), next->sequence, TrackChunkLifecycle::failed,
                 secondsOf(next->timelineStartPTS), std::nullopt, std::nullopt, std::nullopt});
    if (refused) reportHealth(CaptureHealthEvent::failed(CaptureTrack::screen, "Could not seed screen chunk"));
}

}  // namespace brivel
