#pragma once
// The screen track of a take with the system audio beside it: one X11 screen
// stream and one capture of the default output's monitor, written as two
// chunked tracks ("screen.mp4", "screen-chunk-0001.mp4", ... and
// "system-audio.m4a", "system-audio-chunk-0001.m4a", ...) on one timeline
// whose origin is the first written screen frame.
//
// Every frame gets the fixed privacy regions, the live element-privacy
// rectangles and the drawings burnt in before it is written; while elements
// are picked, a frame without a current answer from the element tracker is
// dropped, never written unblurred. A stream that dies or stalls is restarted
// into continuation files ("screen-continued-1.mp4") at most three times.
//
// Threads. Frames arrive on the stream's thread and audio on the capture
// thread; both are handed to the serial queue "recorder.screen.output", where
// all sample and chunk work runs (at most `maxQueuedFrames` frames wait there:
// further ones are dropped and counted). One encoder runs across
// the screen's files (a switch costs a new file, not a new encoder); files are
// finished on threads of their own. Restarts run on "recorder.screen.restart". The session's calls
// come from its own threads. Reporters are copied out under their own locks and
// called after unlocking.

#include "GuardedCallback.h"
#include "CapturePauses.h"
#include "CaptureSourceCatalog.h"
#include "ChunkSwitchStalls.h"
#include "HostClock.h"
#include "RecordingConfiguration.h"
#include "RecordingError.h"
#include "ScreenAnnotationProviding.h"
#include "ScreenCaptureSourceFactory.h"
#include "ScreenEncoderPace.h"
#include "ScreenElementPrivacyProviding.h"
#include "Foundation/SerialQueue.h"
#include "TrackRecorder.h"

#include "EditModel/PrivacyRegion.h"
#include "EditModel/ScreenAnnotationSnapshot.h"
#include "MediaEffects/RecordingPrivacyProcessor.h"
#include "Platform/AudioCapture.h"
#include "Platform/MediaChunkWriter.h"
#include "Platform/ScreenCapture.h"

#include <condition_variable>
#include <deque>
#include <atomic>
#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

class ScreenTrackRecorderLive final : public TrackRecorder {
public:
    struct Dependencies {
        std::shared_ptr<ScreenStreamFactory> streams;      // X11 when empty
        std::shared_ptr<AudioCapture> systemAudio;         // PulseAudio when empty
        std::function<std::optional<std::string>()> systemAudioDevice = AudioCaptureLive::defaultOutputMonitor;
        std::shared_ptr<MediaChunkWriterFactory> writers;  // FFmpeg when empty
        HostClockSource clock = HostClock::now;
        double firstFrameGraceSeconds = 1.5;
        // Frames that may wait for the encoder; 0: a second of them (at least
        // 8), as far as 256 MiB of pictures allow.
        int maxQueuedFrames = 0;
        double finishLimitSeconds = 5.0;  // how long a chunk file may take to finish
    };

    ScreenTrackRecorderLive(std::shared_ptr<ScreenCaptureSourceFactory> captureSourceFactory,
                            RecordingConfiguration configuration, Dimensions dimensions);
    ScreenTrackRecorderLive(std::shared_ptr<ScreenCaptureSourceFactory> captureSourceFactory,
                            RecordingConfiguration configuration, Dimensions dimensions, Dependencies dependencies);
    ~ScreenTrackRecorderLive() override;

    // prepare() resolves the source, opens both chunk files with their encoders and
    // starts the system audio and the stream; start() then writes from the next frame.
    void prepare(const std::filesystem::path& outputPath) override;
    void start(const std::filesystem::path& outputPath) override;
    void stop(std::stop_token cancel) override;
    void discard(std::stop_token cancel) override;
    void pause() override;
    void resume() override;
    std::optional<double> startedAtHostTime() const override;
    std::optional<std::string> recordingWarning() const override;
    std::vector<ScreenContinuation> screenContinuations() const override;
    void setChunkReporter(ChunkReporter reporter) override;
    void setHealthReporter(HealthReporter reporter) override;

    // Each returns once the change is in place between two samples.
    void setElementPrivacyProvider(std::shared_ptr<ScreenElementPrivacyProviding> provider);
    void setAnnotationProvider(std::shared_ptr<ScreenAnnotationProviding> provider);
    void updatePrivacyRegions(std::vector<PrivacyRegion> regions);
    // What the capture keeps out: the running stream leaves the policy's applications and windows
    // out from its next picture, grabbed at once, and a restart keeps doing so. A window or an
    // application captured by itself and now kept out is blacked out in every frame from then on.
    void updateCapturePrivacy(CapturePrivacyPolicy policy);

    // The session handle's watchdog saw the screen stale: rebuild the stream.
    // Returns when the recovery, restart included, has ended.
    void recoverStalledStream();

    // The system-audio file beside a screen file: "screen.mp4" -> "system-audio.m4a",
    // "screen-continued-1.mp4" -> "system-audio-continued-1.m4a", "a.mp4" -> "system-audio-a.m4a".
    static std::filesystem::path systemAudioInitialURL(const std::filesystem::path& screenFile);

    // Breaks the running stream's display connection, as a server that went away
    // would (tests and the developer tool). False without a running X11 stream.
    bool breakStreamConnection();

private:
    struct Chunk;
    using ChunkPtr = std::shared_ptr<Chunk>;
    struct FinalizationResult {
        RecordingTrack track = RecordingTrack::screen;
        int sequence = 0;
        bool succeeded = false;
    };

    // Start and stop.
    void setUpWriter(const std::filesystem::path& outputPath);
    void setUpStream(const LiveCaptureSource& source);
    void startSystemAudio();
    void awaitSystemAudio(double seconds);
    // Starts the system audio first when asked and it is not running (a restart).
    void startStream(const LiveCaptureSource& source, int generation, bool withSystemAudio);
    void awaitFirstFrame();
    void cleanUpAfterStartFailure(const std::filesystem::path& outputPath);
    void stopCaptureWithTimeout(bool withSystemAudio);
    ChunkPtr takeActiveChunkAfterOutputDrain();
    ChunkPtr takeActiveSystemAudioChunkAfterOutputDrain();
    void sealTakenChunks(ChunkPtr screen, ChunkPtr audio);
    void waitForOutstandingFinalizations();
    void resumeFirstFrame(std::exception_ptr result);

    // Samples (output queue).
    void enqueueFrame(ScreenFrame frame, int generation);
    void handleVideo(const MediaSample& frame, bool complete);
    void handleAudio(const MediaSample& block);
    // Hands the sound that came before the first frame to handleAudio, once the frame has set the origin.
    void replayAudioBeforeFirstFrame();
    // For a frame grabbed at `grabbedAt`; absent: for the last captured picture, whenever it was grabbed.
    std::optional<std::vector<PrivacyRegion>> elementRegions(std::optional<Nanoseconds> grabbedAt);
    void resendForIdle(Nanoseconds idleTime);
    void keepStillScreenGoing(Nanoseconds normalized, Nanoseconds pauseOffset);
    void refreshAnnotations(const MediaSample* frame);
    std::optional<MediaSample> processed(const MediaSample& raw, const std::vector<PrivacyRegion>& elementRegions);
    // The frozen frame made again from the last picture, after a change of what is burnt in.
    void reprocessLastPicture();
    // `pauseOffset`: the pauses before the sample that starts it (its capture time less `normalized`).
    void startChunkIfNeeded(Chunk& chunk, Nanoseconds normalized, Nanoseconds pauseOffset);
    // The next chunk of the track at a rotation; none (logged) when it cannot be made.
    ChunkPtr makeRotatedChunk(RecordingTrack track, const std::string& failureLog);
    void rotate(Nanoseconds normalized, Nanoseconds pauseOffset);
    // A new chunk that opens with the frozen frame, the old one ending on it: for a screen
    // that has gone still, moved on by the sound or by the word that nothing changed.
    void rotateStillScreen(Nanoseconds normalized, Nanoseconds pauseOffset, const MediaSample& frozenFrame);
    void rotateSystemAudio(Nanoseconds normalized);
    // Gives a system-audio chunk its start from its first block at `normalized`.
    void openSystemAudioChunk(Chunk& chunk, Nanoseconds normalized, const AudioBlock& first);
    void appendFrozenFrame(Chunk& chunk, Nanoseconds at, const MediaSample* frozenFrame);

    // Chunk files.
    ChunkPtr makeChunk(const std::filesystem::path& url, int sequence, int speedStep);
    ChunkPtr makeSystemAudioChunk(const std::filesystem::path& url, int sequence);
    std::filesystem::path rotatedChunkURL(const Chunk& after) const;
    std::filesystem::path rotatedSystemAudioChunkURL(const Chunk& after) const;
    void seal(ChunkPtr chunk, std::optional<Nanoseconds> endPTS);
    void reportChunkOpen(const Chunk& chunk);
    void reportChunk(const TrackChunk& chunk);
    void reportHealth(const CaptureHealthEvent& event);

    // Stream death and restart.
    void streamDidStop(int generation, const ScreenCaptureError& error);
    void handleStreamDeathMidRecording(bool stopCurrentStream);
    void restartCapture(const std::filesystem::path& outputURL);

    const std::shared_ptr<ScreenCaptureSourceFactory> captureSourceFactory;
    const RecordingConfiguration configuration;
    const Dimensions dimensions;
    const Dependencies dependencies;
    static constexpr const char* outputQueueLabel = "recorder.screen.output";
    // Its room for frames: dependencies.maxQueuedFrames worked out.
    ScreenEncoderPace encoderPace;

    // Output queue only.
    ChunkPtr activeChunk;
    ChunkPtr activeSystemAudioChunk;
    std::optional<Nanoseconds> timelineOriginPTS;
    std::deque<MediaSample> audioBeforeFirstFrame;  // sound handled before the first frame set the origin
    static constexpr Nanoseconds heldAudioLimit = std::chrono::seconds(2);
    static constexpr Nanoseconds chunkLength = std::chrono::seconds(5);
    static constexpr double innerStageSeconds = 5.0;  // how long a stage of the stop may take
    std::optional<MediaSample> lastCompleteVideoBuffer;  // privacy applied; the frozen frame
    std::optional<MediaSample> lastRawPrivacyFrame;      // as captured
    // lastRawPrivacyFrame: when its picture was grabbed (re-sends keep it), and whether it was
    // written, turned away for a full queue, or replaced on screen by a picture turned away since.
    std::optional<Nanoseconds> rawPictureGrabbedAt;
    enum class RawPictureState { written, unwritten, outdated };
    RawPictureState rawPictureState = RawPictureState::written;
    std::optional<Nanoseconds> lastStillNormalizedPTS;   // the latest word that the screen is unchanged
    std::optional<std::vector<PrivacyRegion>> lastAppliedElementRegions;
    std::shared_ptr<ScreenElementPrivacyProviding> elementPrivacyProvider;
    std::shared_ptr<ScreenAnnotationProviding> annotationProvider;
    std::vector<PrivacyRegion> recordingPrivacyRegions;
    bool targetKeptOut = false;  // the captured window or application is now kept out: frames go black
    RecordingPrivacyProcessor privacyProcessor;
    std::optional<std::int64_t> appliedAnnotationRevision;
    std::pair<int, int> appliedAnnotationSize{0, 0};
    std::vector<PrivacyRegion> annotationBlurRegions;
    int nextScreenChunkSequence = 1;
    int nextSystemAudioChunkSequence = 1;
    ChunkSwitchStalls switchStalls;  // logged at the stop

    // Session and restart threads, one at a time (stop waits for a restart).
    std::unique_ptr<ScreenStream> stream;
    std::unique_ptr<AudioCapture> ownedAudio;
    std::shared_ptr<AudioCapture> systemAudio;
    bool systemAudioRunning = false;
    std::optional<std::string> systemAudioDevice;  // the output's monitor, chosen at start
    std::atomic<bool> systemAudioAbsent{false};    // no output to record; read by every thread
    std::atomic<bool> discarding{false};           // the take is thrown away: waiting frames are dropped

    mutable std::mutex stateLock;  // guards everything below up to the reporters
    std::condition_variable stateChanged;
    CaptureDesktopRect privacyCaptureFrame;
    bool hasStream = false;
    int streamGeneration = 0;
    bool hasStartedMedia = false;
    std::optional<std::filesystem::path> preparedFor;  // prepared and not yet started
    bool writing = false;                              // started: samples are written
    SharedVideoFrame preparedPicture;                  // the last picture before the start
    bool isStopping = false;
    bool restartInFlight = false;
    bool systemAudioFlowing = false;
    std::optional<std::promise<void>> firstFrameWaiter;
    std::optional<double> startedAtHost;
    std::optional<std::string> streamError;
    std::optional<std::string> systemAudioWarning;
    CapturePauses pauses;  // samples are judged by their capture times against them
    std::optional<std::filesystem::path> originalOutputURL;
    int restartCount = 0;
    std::vector<ScreenContinuation> continuations;
    int queuedFrames = 0;
    std::optional<Nanoseconds> lastCompleteFrameCaptureTime;  // of the last complete frame the stream delivered
    std::shared_ptr<ScreenElementPrivacyProviding> grabWatcher;  // the element provider, told of every grab
    std::optional<ScreenFrame> skippedPicture;  // the newest picture turned away for a full queue
    std::optional<Nanoseconds> lastDeliveredPicture;  // when the stream's newest picture was grabbed

    std::mutex finalizationLock;  // guards finalizationTasks
    std::vector<std::shared_future<FinalizationResult>> finalizationTasks;
    GuardedCallback<void(const TrackChunk&)> chunkReporter;
    GuardedCallback<void(const CaptureHealthEvent&)> healthReporter;

    SerialQueue restartQueue{"recorder.screen.restart"};
    SerialQueue outputQueue{outputQueueLabel};  // last: drained and joined first
};

}  // namespace brivel
