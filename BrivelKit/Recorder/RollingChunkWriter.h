#pragma once
// The rolling chunk files of one track: a track is written as a series of
// files of about five seconds of recorded time each, every file reported to
// the chunk reporter when it opens and when it is sealed, so that the journal
// always knows which files exist and which span of the track each covers.
//
// Chunk 0 is the track's base file ("mic.m4a"); chunk n >= 1 lies beside it as
// "<base name>-chunk-<n, four digits at least>.<extension>" ("mic-chunk-0001.m4a").
//
// Times, all in nanoseconds:
// - capture time: the sample's presentation time on the host clock;
// - normalized time: capture time minus the pauses that ended before it was
//   captured, advancing while recording and standing still across a pause;
// - session seconds: normalized time minus the normalized time of the track's
//   first written sample; what chunk reports carry.
// A chunk ends at the first sample at or after its due time, and that sample
// begins the next: the first chunk is due a chunk length after the track's first
// sample (or after the take's anchor, see alignFirstChunkEnd), every later one a
// chunk length after the one before it was due, so that all tracks of a take
// switch at the same instants however their samples fall.
// Every sample is written at (normalized time - the chunk's normalized start),
// so every file starts at 0 and holds no pause gap, and its length is the span
// it reports.
//
// Threads. The owner's writer queue (one serial queue) calls reset(),
// admit(), write() and sealActive(); that queue alone touches the chunk state.
// The state below the chunk state (start time, pause, warning, first-sample
// waiter, stopping) is guarded by one lock and may be read or changed from any
// thread. Files are finished on the writer's own finishing queue; their sealed
// reports come from there. Reporters are copied out of their slots under their
// own locks and called after unlocking; no two of these locks are ever held
// together.

#include "CaptureHealthEvent.h"
#include "CapturePauses.h"
#include "GuardedCallback.h"
#include "HostClock.h"
#include "RecordingError.h"
#include "Project/RecordingJournal.h"
#include "Foundation/SerialQueue.h"
#include "TrackRecorder.h"

#include "Platform/MediaChunkWriter.h"

#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace brivel {

class RollingChunkWriter {
public:
    enum class ChunkEnd {
        afterLastSample,  // a chunk ends where its last sample ends (audio)
        atLastSample,     // a chunk ends where its last sample begins (video frames)
    };

    struct Options {
        RecordingTrack track = RecordingTrack::microphone;  // what chunk reports carry
        CaptureTrack healthTrack = CaptureTrack::microphone;
        std::string deviceWord = "microphone";  // in warning and error texts
        ChunkEnd chunkEnd = ChunkEnd::afterLastSample;
        // The format of a new chunk file, from the sample that will be its first.
        std::function<MediaChunkFormat(const MediaSample&)> formatFor;
        std::shared_ptr<MediaChunkWriterFactory> writers;
        HostClockSource clock = HostClock::now;  // the capture times' clock, in seconds: it times the pauses
        double chunkSeconds = 5.0;
        std::string finishQueueLabel = "recorder.chunkFinisher";
    };

    enum class Admission { accepted, ignored };

    explicit RollingChunkWriter(Options options);
    ~RollingChunkWriter();
    RollingChunkWriter(const RollingChunkWriter&) = delete;
    RollingChunkWriter& operator=(const RollingChunkWriter&) = delete;

    // "mic.m4a", 0 -> "mic.m4a"; "mic.m4a", 3 -> "mic-chunk-0003.m4a".
    static std::filesystem::path chunkPath(const std::filesystem::path& base, int sequence);
    // Normalized: when the chunk that a sample at `normalized` opens is due, the chunk before
    // it having been due at `passed`: the next point of the grid of `length`, a later one when
    // samples stopped coming for longer than a chunk.
    static Nanoseconds nextDue(Nanoseconds passed, Nanoseconds normalized, Nanoseconds length) {
        return normalized < passed ? passed : passed + length * ((normalized - passed) / length + 1);
    }

    void setChunkReporter(ChunkReporter reporter);
    void setHealthReporter(HealthReporter reporter);
    void reportHealth(const CaptureHealthEvent& event);  // any thread
    HealthReporter currentHealthReporter() const { return healthReporter.get(); }  // any thread

    // Writer queue: forgets the chunk state (an active chunk is dropped without
    // sealing) and starts again at sequence 0 with `base`; then clears the whole
    // recorder state.
    void reset(const std::filesystem::path& base);

    // Writer queue. Ignored once stopping, and when captured during a pause;
    // otherwise gives the sample's normalized time: its capture time less the
    // pauses that ended before it was captured.
    Admission admit(Nanoseconds captureTime, Nanoseconds& normalized);
    // Writer queue: rotates, appends, or opens the first chunk for the sample.
    void write(const MediaSample& sample, Nanoseconds normalized);
    // Writer queue: from now on samples are ignored; the active chunk is sealed. A
    // video track whose last frames before `takeEnd` (a capture time: where the
    // take's stop began) were lost holds its last picture until a frame before it.
    void sealActive(std::optional<Nanoseconds> takeEnd = std::nullopt);
    // Writer queue: from now on samples are ignored; the active chunk is abandoned
    // unfinished (its file removed, nothing reported), for a take thrown away.
    void discardActive();

    // Any thread: the first chunk ends `chunkSeconds` after the host-clock time
    // `anchorHostSeconds` (the take's screen start) instead of after its own
    // first sample, so that every track of a take rotates at the same instants
    // and a crash loses about the same span of each. Ignored once the first
    // chunk has rotated.
    void alignFirstChunkEnd(double anchorHostSeconds);

    // Any thread. A pause runs, on the host clock, from the call of pause() to
    // that of resume(), as the take's other tracks and its session count it: a
    // sample is judged by when it was captured, not by when it reaches the
    // writer, so what the capture still hands over after pause() is kept, what
    // it hands over after resume() from before it is not, and the track does
    // not shift against the others by however far its deliveries lagged.
    void pause();
    void resume();
    void markStopping();
    // The capture time, in host-clock seconds, of the first sample written since
    // the start; none before it.
    std::optional<double> startedAtHostTime() const;
    std::optional<std::string> recordingWarning() const;
    void warnUnlessWarned(const std::string& warning);

    // Blocks until the first sample is written (returns), the first chunk cannot
    // be opened (throws that error) or `seconds` pass (throws `timeout`).
    void waitForFirstSample(double seconds, const RecordingError& timeout);

    // Blocks until every chunk being sealed has finished, or a stop is requested
    // on either token. True when all finished.
    bool waitForSeals(std::stop_token stage, std::stop_token cancel);

    // The text of an error for warnings and health events.
    static std::string describe(std::exception_ptr error);

private:
    struct WriterChunk;
    struct State {
        std::optional<double> startedAtHostTime;
        CapturePauses pauses;  // on the host clock
        std::optional<std::string> recordingWarning;
        bool waitingForFirstSample = false;
        std::optional<std::exception_ptr> firstSampleResult;  // null pointer: success
        bool stopping = false;
        std::optional<Nanoseconds> firstChunkEnd;  // normalized time; see alignFirstChunkEnd
    };

    std::unique_ptr<WriterChunk> makeAndStartChunk(const MediaSample& sample, Nanoseconds normalized);
    // Normalized: where the chunk ends and the next begins.
    Nanoseconds due(const WriterChunk& chunk) const;
    void rotate(const MediaSample& sample, Nanoseconds normalized);
    // Video: the chunk's last picture again, a frame before `next` (normalized), when frames
    // were lost before it.
    void holdLastPicture(WriterChunk& chunk, Nanoseconds next, std::optional<Nanoseconds> period);
    void append(const MediaSample& sample, Nanoseconds normalized, WriterChunk& chunk);
    void seal(std::unique_ptr<WriterChunk> chunk, std::optional<Nanoseconds> endNormalized);
    void resumeFirstSample(std::exception_ptr result);
    void report(const TrackChunk& chunk);

    const Options options;

    // Writer queue only.
    std::optional<std::filesystem::path> outputPath;
    std::unique_ptr<WriterChunk> activeChunk;
    std::optional<Nanoseconds> timelineOriginPTS;
    int nextSequence = 0;

    mutable std::mutex stateLock;  // guards state
    std::condition_variable firstSample;
    State state;

    GuardedCallback<void(const TrackChunk&)> chunkReporter;
    GuardedCallback<void(const CaptureHealthEvent&)> healthReporter;

    std::mutex sealLock;  // guards sealsInFlight
    std::condition_variable_any sealsDone;
    int sealsInFlight = 0;

    SerialQueue finisher;  // last member: drained and joined first
};

}  // namespace brivel
