#pragma once
// The live session handle: builds one take's capture graph from its
// configuration (screen source, screen, camera and microphone recorders, the
// live health monitor, the recording session), keeps the machine awake while
// it records, samples the pointer into the cursor track every 1/60 s (its
// clicks as the X server reports them, on the click monitor's thread) and
// polls the take's health every 0.5 s.
//
// Threads. A QObject of the main thread: every member, both timers and every
// completion run there. The engine's blocking calls (source resolution, the
// session's start, pause, resume, stop and cancel, the recorder's provider
// changes, the power assertion's D-Bus calls) run one at a time, in call
// order, on the handle's worker queue; a stream rebuild after a screen stall
// runs on a queue of its own so that it never holds up a stop. The free space
// of the take's disk is read on a queue of its own too: each health tick uses
// the last reading and asks for the next one. A stop or
// cancel asked for while the start is still running waits for it and then
// applies to the take it started.

#include "CursorCaptureGeometry.h"
#include "CursorClickPolling.h"
#include "PowerAssertion.h"
#include "ScreenStallWatchdog.h"
#include "SessionHandle.h"

#include "Recorder/CameraTrackRecorderLive.h"
#include "Recorder/CaptureDiskSafety.h"
#include "Recorder/CaptureTarget.h"
#include "Recorder/LiveCaptureHealth.h"
#include "Project/ProjectStore.h"
#include "Recorder/RecordingConfiguration.h"
#include "Recorder/RecordingSession.h"
#include "Foundation/SerialQueue.h"
#include "Platform/PointerButtonMonitor.h"
#include "Platform/PointerSource.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <thread>

namespace brivel {

class MicTrackRecorderLive;
class WarmAudioCapture;

class SessionHandleLive final : public QObject, public SessionHandle {
    Q_OBJECT
public:
    using CameraPreviewPresenter = std::function<void(std::shared_ptr<CameraCaptureSession>)>;  // none: hide
    using CameraFrameSink = CameraSessionHub::FrameHandler;  // runs on the camera's capture thread

    // What a take is made with. The camera hub and the machine's devices (the sound output,
    // the pointer and its buttons, the power assertion) are required: liveDependencies() gives
    // them, tests and the developer tool replace some.
    struct Dependencies {
        CameraSessionHub* cameraHub = nullptr;  // its owner makes it once for the process
        // The device whose sound the take records beside the microphone (nullopt: none).
        std::function<std::optional<std::string>()> systemAudioDevice;
        std::shared_ptr<PointerSource> pointer;
        // Where clicks come from. When its monitor cannot start, the left button is read with the
        // position on every cursor tick instead.
        std::function<std::unique_ptr<PointerButtonMonitor>()> buttonMonitor;
        std::shared_ptr<PowerAssertion> powerAssertion;
        CaptureDiskSafety::AvailableBytes availableBytes = CaptureDiskSafety::availableImportantUsageBytes;
        std::optional<std::string> ownApplicationId = std::string("app.brivel.Brivel");
        // What the tracks write their chunks with, shared by them; when empty each track
        // encodes its own files with FFmpeg.
        std::shared_ptr<MediaChunkWriterFactory> writers;
        ProjectStore store;  // writes the package's documents
        int healthIntervalMs = 500;
        int cursorIntervalMs = 16;  // 1/60 s
        // Whether the take samples the pointer and its clicks. A take that is thrown away
        // unread (the probe recording's) leaves them out: opening them costs X server round
        // trips that its start would wait for on a busy machine.
        bool tracksPointer = true;
    };
    // The machine's devices on `cameraHub`: the default output's monitor, the X server's
    // pointer and raw button events, the desktop's power assertion.
    static Dependencies liveDependencies(CameraSessionHub& cameraHub);

    SessionHandleLive(RecordingConfiguration configuration, std::optional<std::string> cameraID,
                      std::optional<std::string> micID, std::optional<std::uint32_t> displayID,
                      std::optional<CaptureTarget> captureTarget, std::optional<CapturePrivacyPolicy> capturePrivacyPolicy,
                      CameraPreviewPresenter cameraPreviewPresenter, CameraFrameSink cameraFrameSink,
                      Dependencies dependencies);
    ~SessionHandleLive() override;

    void start(const std::filesystem::path& projectURL, Dimensions dimensions, StartDone done) override;
    void stop(StopDone done) override;
    void cancel(Done done) override;
    double elapsed() const override;
    void feedCursorMove(double t, double x, double y) override;
    void feedCursorClick(double t, double x, double y, bool down) override;
    std::shared_ptr<CameraCaptureSession> cameraPreviewSession() const override;
    void pause(Done done) override;
    void resume(Done done) override;
    bool isPaused() const override;
    void updateCameraBackground(const std::optional<CameraBackgroundEffect>& effect) override;
    void updatePrivacyRegions(std::vector<PrivacyRegion> regions, Done done) override;
    void updateCapturePrivacyPolicy(CapturePrivacyPolicy policy, Done done) override;
    void setElementPrivacyProvider(std::shared_ptr<ScreenElementPrivacyProviding> provider, Done done) override;
    void setAnnotationProvider(std::shared_ptr<ScreenAnnotationProviding> provider, Done done) override;
    std::optional<RecordingStopVerdict> lastStopVerdict() const override { return partialStop; }
    void setHealthSnapshotHandler(HealthSnapshotHandler handler) override;

    // The effective target (argument, else the configuration's, else the given display; none: the main display).
    const std::optional<CaptureTarget>& effectiveCaptureTarget() const { return captureTarget; }
    const CapturePrivacyPolicy& effectiveCapturePrivacyPolicy() const { return capturePrivacyPolicy; }
    std::optional<CursorCaptureGeometry> cursorGeometry() const { return cursorCaptureGeometry; }
    bool isTrackingCursor() const { return pointerSampler.joinable(); }
    bool isPollingHealth() const { return healthTimer.isActive(); }

    // The health policy and watched tracks of a take of `configuration`.
    static CaptureHealthPolicy healthPolicy(const RecordingConfiguration& configuration);
    static std::vector<CaptureTrack> healthTracks(const RecordingConfiguration& configuration);

private:
    struct Started;  // what a successful start hands from the worker to the main thread

    // Worker queue.
    struct Providers {
        std::shared_ptr<ScreenElementPrivacyProviding> elements;
        std::shared_ptr<ScreenAnnotationProviding> annotations;
        CapturePrivacyPolicy privacy;  // what the screen capture keeps out
    };
    // The take's sound inputs, opened ahead of its tracks; none where the take has no such track.
    struct SoundInputs {
        std::shared_ptr<WarmAudioCapture> mic;
        std::shared_ptr<WarmAudioCapture> systemAudio;
        std::optional<std::string> systemAudioDevice;  // none: no output to record
    };
    SoundInputs warmSoundInputs() const;
    void acquirePowerAssertion();
    Started startOnWorker(const std::filesystem::path& projectURL, const Providers& providers, const SoundInputs& sound);
    Started startCameraOnlyOnWorker(const std::filesystem::path& projectURL, const std::shared_ptr<LiveCaptureHealth>& health,
                                    const SoundInputs& sound);
    // The take's camera recorder writing `track`, with the preview presenter and the frame sink
    // hooked up (each frame also a heartbeat of the camera's health).
    std::shared_ptr<CameraTrackRecorderLive> cameraRecorder(RecordingTrack track, const HealthReporter& reporter);
    // The take's microphone recorder over its warm input; none when the take has no microphone.
    std::shared_ptr<MicTrackRecorderLive> micRecorder(const SoundInputs& sound, const HealthReporter& reporter) const;
    // Releases the power assertion when it is held.
    void releasePowerAssertion();
    // Main thread.
    void finishStart(Started started, const std::filesystem::path& projectURL);
    // The start has settled: runs the stops and cancels asked for while it ran, in order.
    void endStart();
    void runWhenStarted(std::function<void()> operation);
    // What follows the pointer through a take, opened on the worker.
    struct CursorDevices {
        std::shared_ptr<PointerSource> pointer;
        std::shared_ptr<PointerButtonMonitor> clickMonitor;  // none: clicks are polled with the position
        std::shared_ptr<CursorClickPolling> polling;         // only without a click monitor
    };
    CursorDevices openCursorDevices(const std::shared_ptr<RecordingSession>& running,
                                    const CursorCaptureGeometry& geometry) const;
    void startCursorTracking(CursorDevices devices);
    void stopCursorTracking();
    // Stops the pointer sampling and the health polling of the take.
    void stopWatching();
    void startHealthPolling();
    void pollHealth();
    // Reads the free space of the take's disk again off the main thread, unless a reading is under way.
    void refreshFreeBytes();
    // Stops watching the take and takes its session and recorders out of the handle; the
    // session returned (none when no take runs) is the worker's to stop or cancel.
    std::shared_ptr<RecordingSession> detachTake();
    void dropTake();
    // Runs `work` on the worker queue with `target` (as it is now), then posts `done`;
    // without a target there is nothing to run and `done` is posted at once.
    template <class Target, class Work>
    void runOnWorker(std::shared_ptr<Target> target, Work work, Done done);
    void post(std::function<void()> work);  // run on the main thread, unless the handle is gone by then

    const RecordingConfiguration configuration;
    const std::optional<std::string> cameraID;
    const std::optional<std::string> micID;
    const std::optional<CaptureTarget> captureTarget;
    const CameraPreviewPresenter cameraPreviewPresenter;
    const CameraFrameSink cameraFrameSink;
    const Dependencies dependencies;

    // Main thread only.
    std::shared_ptr<RecordingSession> session;
    std::shared_ptr<ScreenTrackRecorderLive> screen;
    std::shared_ptr<CameraTrackRecorderLive> camera;
    std::shared_ptr<LiveCaptureHealth> liveHealth;
    std::optional<std::filesystem::path> healthDestinationURL;
    std::optional<std::int64_t> freeBytes;  // the last reading of the take's disk; none: unknown
    bool freeBytesReading = false;
    HealthSnapshotHandler healthSnapshotHandler;
    ScreenStallWatchdog screenStallWatchdog;
    CapturePrivacyPolicy capturePrivacyPolicy;
    std::shared_ptr<ScreenElementPrivacyProviding> elementPrivacyProvider;
    std::shared_ptr<ScreenAnnotationProviding> annotationProvider;
    std::optional<CursorCaptureGeometry> cursorCaptureGeometry;
    std::optional<RecordingStopVerdict> partialStop;
    bool startInFlight = false;
    std::deque<std::function<void()>> afterStart;  // stops and cancels asked for during the start
    // Samples the pointer every cursorIntervalMs on a thread of its own: each sample is a round
    // trip to the X server, which a busy machine can keep waiting.
    std::jthread pointerSampler;
    std::shared_ptr<PointerButtonMonitor> clickMonitor;  // none: clicks are polled with the position
    QTimer healthTimer;

    // Worker queue only (and the power queue while the worker waits for it).
    const std::shared_ptr<PowerAssertion> powerAssertion;

    // Last members: destroyed first, running what is queued before the fields above go.
    // The desktop's services hold off the screen saver and sleep here, beside the start.
    SerialQueue power{"session.power"};
    SerialQueue recovery{"session.screen.recovery"};
    SerialQueue diskReading{"session.health.disk"};
    SerialQueue worker{"session.control"};
};

}  // namespace brivel
