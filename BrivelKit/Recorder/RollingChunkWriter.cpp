#include "RollingChunkWriter.h"

#include "Project/MediaDurationProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <system_error>

namespace brivel {

struct RollingChunkWriter::WriterChunk {
    std::filesystem::path outputPath;
    int sequence = 0;
    std::unique_ptr<MediaChunkWriter> writer;
    std::optional<Nanoseconds> normalizedStartPTS;
    std::optional<Nanoseconds> timelineStartPTS;
    std::optional<Nanoseconds> lastNormalizedEndPTS;  // see ChunkEnd
    std::optional<MediaSample> lastPicture;           // video: the last frame as written, at its file time
    // Normalized: where the next chunk begins. Chunks after the first switch on one grid, a chunk
    // length apart from the first chunk's end, not a chunk length after their own first sample:
    // each first sample comes up to a sample period after its switch, and counting from it would
    // carry each track further off the others at every switch, by its own samples' pace.
    std::optional<Nanoseconds> due;
};

RollingChunkWriter::RollingChunkWriter(Options options)
    : options(std::move(options)), finisher(this->options.finishQueueLabel) {}

RollingChunkWriter::~RollingChunkWriter() = default;

std::filesystem::path RollingChunkWriter::chunkPath(const std::filesystem::path& base, int sequence) {
    if (sequence < 1) return base;
    char number[16];
    std::snprintf(number, sizeof number, "%04d", sequence);
    return base.parent_path() / (base.stem().string() + "-chunk-" + number + base.extension().string());
}

void RollingChunkWriter::setChunkReporter(ChunkReporter reporter) { chunkReporter.set(std::move(reporter)); }

void RollingChunkWriter::setHealthReporter(HealthReporter reporter) { healthReporter.set(std::move(reporter)); }

void RollingChunkWriter::reportHealth(const CaptureHealthEvent& event) { healthReporter(event); }

void RollingChunkWriter::report(const TrackChunk& chunk) { chunkReporter(chunk); }

void RollingChunkWriter::reset(const std::filesystem::path& base) {
    activeChunk.reset();
    timelineOriginPTS.reset();
    nextSequence = 0;
    outputPath = base;
    std::lock_guard guard(stateLock);
    state = State{};
}

RollingChunkWriter::Admission RollingChunkWriter::admit(Nanoseconds captureTime, Nanoseconds& normalized) {
    std::lock_guard guard(stateLock);
    if (state.stopping) return Admission::ignored;
    const std::optional<Nanoseconds> offset = state.pauses.offsetAt(captureTime);
    if (!offset) return Admission::ignored;
    normalized = captureTime - *offset;
    return Admission::accepted;
}

void RollingChunkWriter::write(const MediaSample& sample, Nanoseconds normalized) {
    if (activeChunk && activeChunk->normalizedStartPTS && normalized >= due(*activeChunk)) {
        rotate(sample, normalized);
        return;
    }
    if (activeChunk) {
        append(sample, normalized, *activeChunk);
        return;
    }
    try {
        activeChunk = makeAndStartChunk(sample, normalized);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        warnUnlessWarned(describe(error));
        resumeFirstSample(error);
        return;
    }
    append(sample, normalized, *activeChunk);
}

std::unique_ptr<RollingChunkWriter::WriterChunk> RollingChunkWriter::makeAndStartChunk(const MediaSample& sample,
                                                                                       Nanoseconds normalized) {
    const std::string& word = options.deviceWord;
    if (!outputPath) throw RecordingError::writerFailed(word + " output missing");
    const int sequence = nextSequence++;
    auto chunk = std::make_unique<WriterChunk>();
    chunk->outputPath = chunkPath(*outputPath, sequence);
    chunk->sequence = sequence;
    std::error_code ignored;
    std::filesystem::remove(chunk->outputPath, ignored);
    try {
        chunk->writer = options.writers->create(chunk->outputPath, options.formatFor(sample));
    } catch (const MediaChunkWriterError& e) {
        switch (e.stage) {
        case MediaChunkWriterError::Stage::creation:
            throw;
        case MediaChunkWriterError::Stage::input:
            throw RecordingError::writerFailed("cannot add " + word + " chunk input");
        case MediaChunkWriterError::Stage::startWriting:
            throw RecordingError::writerFailed(e.message.empty() ? word + " startWriting failed" : e.message);
        }
        throw;
    }
    chunk->normalizedStartPTS = normalized;
    if (!timelineOriginPTS) timelineOriginPTS = normalized;
    chunk->timelineStartPTS = normalized - *timelineOriginPTS;

    TrackChunk opened;
    opened.track = options.track;
    opened.file = chunk->outputPath.filename().string();
    opened.sequence = sequence;
    opened.lifecycle = TrackChunkLifecycle::open;
    opened.sessionStartSeconds = secondsOf(*chunk->timelineStartPTS);
    report(opened);
    return chunk;
}

Nanoseconds RollingChunkWriter::due(const WriterChunk& chunk) const {
    if (chunk.due) return *chunk.due;
    if (chunk.sequence == 0) {
        std::lock_guard guard(stateLock);
        if (state.firstChunkEnd) return *state.firstChunkEnd;
    }
    return chunk.normalizedStartPTS.value_or(Nanoseconds(0)) + nanosecondsOf(options.chunkSeconds);
}

void RollingChunkWriter::rotate(const MediaSample& sample, Nanoseconds normalized) {
    const Nanoseconds next = nextDue(due(*activeChunk), normalized, nanosecondsOf(options.chunkSeconds));
    std::unique_ptr<WriterChunk> old = std::move(activeChunk);
    try {
        activeChunk = makeAndStartChunk(sample, normalized);
    } catch (...) {
        activeChunk = std::move(old);
        warnUnlessWarned(options.deviceWord + " rotation failed: " + describe(std::current_exception()));
        return;
    }
    activeChunk->due = next;
    holdLastPicture(*old, normalized, sample.duration);
    append(sample, normalized, *activeChunk);
    const std::optional<Nanoseconds> end = old->lastNormalizedEndPTS;
    seal(std::move(old), end);
}

void RollingChunkWriter::append(const MediaSample& sample, Nanoseconds normalized, WriterChunk& chunk) {
    if (!chunk.writer->isReadyForMoreMediaData()) {
        reportHealth(CaptureHealthEvent::dropped(options.healthTrack, 1));
        return;
    }
    // Written at its place in the chunk's recorded time: pauses never leave a gap.
    const Nanoseconds start = chunk.normalizedStartPTS.value_or(normalized);
    MediaSample written = sample;
    written.presentationTime = normalized - start;
    if (!chunk.writer->append(written)) {
        const std::string message = chunk.writer->error().value_or(options.deviceWord + " append failed");
        warnUnlessWarned(message);
        reportHealth(CaptureHealthEvent::failed(options.healthTrack, message));
        return;
    }
    const Nanoseconds duration = sample.duration && *sample.duration > Nanoseconds(0) ? *sample.duration : Nanoseconds(0);
    if (options.chunkEnd == ChunkEnd::atLastSample) chunk.lastPicture = std::move(written);
    chunk.lastNormalizedEndPTS = options.chunkEnd == ChunkEnd::afterLastSample ? normalized + duration : normalized;
    {
        std::lock_guard guard(stateLock);
        // The track's anchor on the take's timeline is when its first written sample
        // was captured, not when it got here: a capture that times its first blocks
        // only after a while, or an encoder that takes long over its first picture,
        // would otherwise place the whole track that much late against the others.
        if (!state.startedAtHostTime)
            state.startedAtHostTime = sample.presentationTime ? secondsOf(*sample.presentationTime) : options.clock();
    }
    resumeFirstSample(nullptr);
}

void RollingChunkWriter::holdLastPicture(WriterChunk& chunk, Nanoseconds next, std::optional<Nanoseconds> period) {
    // Frames lost just before a switch (a camera that stalled, frames dropped for a
    // busy encoder) would end the chunk short of the next one's start and leave a
    // hole in the track, out of step with the take's others: its last picture is
    // held until a frame before the next chunk, as a player would hold it. Before
    // the next chunk's first frame, which the same encoder takes after it.
    if (options.chunkEnd != ChunkEnd::atLastSample || !chunk.lastPicture || !chunk.lastNormalizedEndPTS ||
        !chunk.normalizedStartPTS)
        return;
    // A frame's time: as long as the frames say they last (a camera that delivers fewer
    // than it says, on a starved machine, is held between them all the same).
    const Nanoseconds step = period && *period > Nanoseconds(0) ? *period
                             : chunk.lastPicture->duration && *chunk.lastPicture->duration > Nanoseconds(0)
                                 ? *chunk.lastPicture->duration
                                 : nanosecondsPerSecond / 30;
    if (next - *chunk.lastNormalizedEndPTS < 2 * step || !chunk.writer->isReadyForMoreMediaData()) return;
    const Nanoseconds held = next - step;
    MediaSample copy = *chunk.lastPicture;
    copy.presentationTime = held - *chunk.normalizedStartPTS;
    if (chunk.writer->append(copy)) chunk.lastNormalizedEndPTS = held;
}

void RollingChunkWriter::sealActive(std::optional<Nanoseconds> takeEnd) {
    std::optional<Nanoseconds> endOffset;  // the pauses before the take's end; none while paused
    {
        std::lock_guard guard(stateLock);
        state.stopping = true;
        if (takeEnd) endOffset = state.pauses.offsetAt(*takeEnd);
    }
    std::unique_ptr<WriterChunk> chunk = std::move(activeChunk);
    // Held over what a chunk holds at most: a camera gone dark for longer is no lost frames.
    if (chunk && takeEnd && endOffset && chunk->lastNormalizedEndPTS &&
        *takeEnd - *endOffset - *chunk->lastNormalizedEndPTS <= nanosecondsOf(options.chunkSeconds))
        holdLastPicture(*chunk, *takeEnd - *endOffset, std::nullopt);
    if (chunk) {
        const std::optional<Nanoseconds> end = chunk->lastNormalizedEndPTS;
        seal(std::move(chunk), end);
    }
}

void RollingChunkWriter::discardActive() {
    markStopping();
    if (std::unique_ptr<WriterChunk> chunk = std::move(activeChunk)) chunk->writer->cancel();
}

void RollingChunkWriter::seal(std::unique_ptr<WriterChunk> chunk, std::optional<Nanoseconds> endNormalized) {
    std::optional<double> startSeconds;
    if (chunk->timelineStartPTS) startSeconds = secondsOf(*chunk->timelineStartPTS);
    std::optional<double> endSeconds;
    if (endNormalized && timelineOriginPTS) {
        endSeconds = secondsOf(*endNormalized - *timelineOriginPTS);
        const double floor = startSeconds.value_or(0);
        if (*endSeconds < floor) endSeconds = floor;
    }
    {
        std::lock_guard guard(sealLock);
        ++sealsInFlight;
    }
    std::shared_ptr<WriterChunk> sealing(std::move(chunk));
    finisher.async([this, sealing, startSeconds, endSeconds] {
        const bool complete = sealing->writer->finish();
        std::error_code sizeError;
        const auto size = std::filesystem::file_size(sealing->outputPath, sizeError);

        TrackChunk sealed;
        sealed.track = options.track;
        sealed.file = sealing->outputPath.filename().string();
        sealed.sequence = sealing->sequence;
        sealed.lifecycle = complete ? TrackChunkLifecycle::finalized : TrackChunkLifecycle::failed;
        sealed.sessionStartSeconds = startSeconds;
        sealed.sessionEndSeconds = endSeconds;
        if (!sizeError) sealed.byteCount = static_cast<std::int64_t>(size);
        if (complete) sealed.mediaDurationSeconds = MediaDurationProbe::duration(sealing->outputPath);
        report(sealed);
        if (!complete) {
            const std::string message =
                sealing->writer->error().value_or(options.deviceWord + " chunk finalization failed");
            warnUnlessWarned(message);
            reportHealth(CaptureHealthEvent::failed(options.healthTrack, message));
        }
        std::lock_guard guard(sealLock);
        --sealsInFlight;
        sealsDone.notify_all();
    });
}

void RollingChunkWriter::alignFirstChunkEnd(double anchorHostSeconds) {
    if (!std::isfinite(anchorHostSeconds)) return;
    std::lock_guard guard(stateLock);
    // Before the first pause normalized time is capture time.
    if (state.pauses.hasPaused()) return;
    state.firstChunkEnd = nanosecondsOf(anchorHostSeconds + options.chunkSeconds);
}

void RollingChunkWriter::pause() {
    const Nanoseconds now = nanosecondsOf(options.clock());
    std::lock_guard guard(stateLock);
    if (!state.stopping) state.pauses.pause(now);
}

void RollingChunkWriter::resume() {
    const Nanoseconds now = nanosecondsOf(options.clock());
    std::lock_guard guard(stateLock);
    if (!state.stopping) state.pauses.resume(now);
}

void RollingChunkWriter::markStopping() {
    std::lock_guard guard(stateLock);
    state.stopping = true;
}

std::optional<double> RollingChunkWriter::startedAtHostTime() const {
    std::lock_guard guard(stateLock);
    return state.startedAtHostTime;
}

std::optional<std::string> RollingChunkWriter::recordingWarning() const {
    std::lock_guard guard(stateLock);
    return state.recordingWarning;
}

void RollingChunkWriter::warnUnlessWarned(const std::string& warning) {
    std::lock_guard guard(stateLock);
    if (!state.recordingWarning) state.recordingWarning = warning;
}

void RollingChunkWriter::resumeFirstSample(std::exception_ptr result) {
    std::lock_guard guard(stateLock);
    if (!state.waitingForFirstSample || state.firstSampleResult) return;
    state.firstSampleResult = result;
    firstSample.notify_all();
}

void RollingChunkWriter::waitForFirstSample(double seconds, const RecordingError& timeout) {
    std::unique_lock lock(stateLock);
    if (state.startedAtHostTime) return;
    state.waitingForFirstSample = true;
    state.firstSampleResult.reset();
    const bool released = firstSample.wait_for(lock, std::chrono::duration<double>(seconds),
                                                [&] { return state.firstSampleResult.has_value(); });
    state.waitingForFirstSample = false;
    std::exception_ptr result = released ? *state.firstSampleResult : std::make_exception_ptr(timeout);
    state.firstSampleResult.reset();
    lock.unlock();
    if (result) std::rethrow_exception(result);
}

bool RollingChunkWriter::waitForSeals(std::stop_token stage, std::stop_token cancel) {
    // Made before the lock is taken: a token already stopped runs it at once.
    std::stop_callback wakeOnCancel(cancel, [this] {
        std::lock_guard guard(sealLock);
        sealsDone.notify_all();
    });
    std::unique_lock lock(sealLock);
    sealsDone.wait(lock, stage, [&] { return sealsInFlight == 0 || cancel.stop_requested(); });
    return sealsInFlight == 0;
}

std::string RollingChunkWriter::describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const RecordingError& e) {
        return e.text().empty() ? e.description() : e.text();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace brivel
