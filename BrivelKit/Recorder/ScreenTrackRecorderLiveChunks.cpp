// The screen recorder's chunk files: each made with its encoder, the switch to the next file
// every five seconds (or when a still screen has nothing else to move it on), and sealing a
// file once it is done.

#include "ScreenTrackRecorderLive.h"

#include "Foundation/FileLog.h"
#include "Foundation/Processors.h"
#include "RollingChunkWriter.h"
#include "ScreenTrackRecorderLiveChunk.h"
#include "StopStage.h"

#include "Project/MediaDurationProbe.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <utility>

namespace brivel {

namespace {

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

std::string describeError(std::exception_ptr error) { return RollingChunkWriter::describe(error); }

}  // namespace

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

// Without system audio nothing else moves a still screen on: the word that it is
// unchanged rotates it every 5 seconds like a frame would, the new chunk opening with
// the frozen frame, and the take's last chunk is held to the latest such word at the
// stop. Otherwise a take over a screen that never changes keeps one picture in one
// file, a fraction of a second long, however long the take ran.
void ScreenTrackRecorderLive::keepStillScreenGoing(Nanoseconds normalized, Nanoseconds pauseOffset) {
    if (activeSystemAudioChunk && activeSystemAudioChunk->normalizedStartPTS) return;  // the sound rotates it
    if (!activeChunk || !activeChunk->normalizedStartPTS || !lastCompleteVideoBuffer) return;
    if (activeChunk->isDue(normalized)) {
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
    if (chunk.track == RecordingTrack::screen && encoderPace.firstFrameWritten()) encoderPace.adjust(0);
    resumeFirstFrame(nullptr);
}

ScreenTrackRecorderLive::ChunkPtr ScreenTrackRecorderLive::makeRotatedChunk(RecordingTrack track, const std::string& failureLog) {
    // The next file only: the track's encoder goes on into it (MediaChunkWriterFactoryLive),
    // so the switch costs a file and its header, and holds up no frame behind it.
    const bool screen = track == RecordingTrack::screen;
    const Chunk& current = screen ? *activeChunk : *activeSystemAudioChunk;
    const std::filesystem::path url = screen ? rotatedChunkURL(current) : rotatedSystemAudioChunkURL(current);
    const int sequence = screen ? nextScreenChunkSequence++ : nextSystemAudioChunkSequence++;  // used even when it fails
    const int speedStep = screen ? encoderPace.nextChunkSpeedStep() : 0;
    try {
        return screen ? makeChunk(url, sequence, speedStep) : makeSystemAudioChunk(url, sequence);
    } catch (...) {
        FileLog::log(failureLog + describeError(std::current_exception()));
        return nullptr;
    }
}

void ScreenTrackRecorderLive::rotate(Nanoseconds normalized, Nanoseconds pauseOffset) {
    if (!activeChunk) return;
    ChunkPtr next = makeRotatedChunk(RecordingTrack::screen, "ScreenTrackRecorderLive.rotate: writer rotation failed: ");
    if (!next) return;
    next->due = activeChunk->nextDue(normalized);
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
    const Nanoseconds began = monotonicNanoseconds();
    ChunkPtr next =
        makeRotatedChunk(RecordingTrack::screen, "ScreenTrackRecorderLive.rotate(audio): writer rotation failed: ");
    if (!next) return;
    ChunkPtr old = activeChunk;
    next->due = old->nextDue(normalized);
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
                switchStalls.switched(monotonicNanoseconds() - began);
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
