/*
 * Runs one recording take by building the capture engine on a worker thread and handing the
 * results back to the handle's own thread through its event loop. start() snapshots the privacy
 * providers, warms the sound inputs and holds off sleep on a second worker. It then builds the
 * tracks and the recording session, and posts finishStart, so the handle's fields are written only
 * on its own thread. stop() and cancel() wait behind a start still in flight. They detach the
 * take, finish it on the worker, release the power assertion and post the completion back. Pause,
 * resume and the privacy updates run on the worker against the running session or screen recorder,
 * and only complete when there is none.
 */
#include "SessionHandleLive.h"

#include "QueuedCall.h"

#include "PowerAssertionLive.h"

#include "Recorder/CaptureTargetResolver.h"
#include "Foundation/FileLog.h"
#include "Recorder/MicTrackRecorderLive.h"
#include "Recorder/WarmAudioCapture.h"
#include "Recorder/RecordingError.h"
#include "Recorder/ScreenCaptureSourceFactory.h"
#include "Platform/PointerSourceLive.h"
#include "Platform/ThreadName.h"

#include "Foundation/NumberFormat.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <QPointer>

#include <sstream>
#include <stdexcept>

namespace brivel {

namespace {

std::string yesNo(bool value) { return value ? "true" : "false"; }

// A take without an explicit target is logged as the main display.
std::string describe(const std::optional<CaptureTarget>& target) {
    return target ? target->toJson().dump() : std::string("main display");
}

// Logs the frame with whole numbers, in the form (x,y widthxheight).
std::string describe(const CaptureDesktopRect& r) {
    return "(" + NumberFormat::fixed(r.x, 0) + "," + NumberFormat::fixed(r.y, 0) + " " + NumberFormat::fixed(r.width, 0) +
           "x" + NumberFormat::fixed(r.height, 0) + ")";
}

void logFailure(const std::string& step, const std::exception_ptr& failure) {
    const std::string text = describeFailure(failure);
    FileLog::log("SessionHandleLive." + step + ": failed: " + text);
}

// Carries the step that failed beside the error itself, which is rethrown unchanged.
struct StepFailure {
    std::string step;
    std::exception_ptr error;
};

// Wraps one step of the start so that any exception leaves as a StepFailure naming that step;
// start() catches it, logs the step and hands the original error to its completion.
template <class F>
auto inStep(const std::string& step, F&& work) -> decltype(work()) {
    try {
        return work();
    } catch (...) {
        throw StepFailure{step, std::current_exception()};
    }
}

// Picks the target in this order: the one passed in, then the configuration's, then a display
// target built from the display ID; none is logged as the main display.
std::optional<CaptureTarget> effectiveTarget(const std::optional<CaptureTarget>& given,
                                             const RecordingConfiguration& configuration,
                                             std::optional<std::uint32_t> displayID) {
    if (given) return given;
    if (configuration.captureTarget) return configuration.captureTarget;
    if (displayID) return CaptureTarget{CaptureDisplayTarget{*displayID, std::nullopt}};
    return std::nullopt;
}

}  // namespace

// Everything startOnWorker builds, carried by value from the worker to the handle's thread, where
// finishStart moves it into the handle's fields.
struct SessionHandleLive::Started {
    std::shared_ptr<RecordingSession> session;
    std::shared_ptr<ScreenTrackRecorderLive> screen;
    std::shared_ptr<CameraTrackRecorderLive> camera;
    std::shared_ptr<LiveCaptureHealth> liveHealth;
    std::optional<CursorCaptureGeometry> geometry;
    std::optional<std::int64_t> freeBytes;  // the disk's free space as the start left it
    CursorDevices cursor;
};

// The hub is kept as a raw pointer, so it must outlive every handle made with these dependencies.
SessionHandleLive::Dependencies SessionHandleLive::liveDependencies(CameraSessionHub& cameraHub) {
    Dependencies d;
    d.cameraHub = &cameraHub;
    d.systemAudioDevice = &AudioCaptureLive::defaultOutputMonitor;
    d.pointer = std::make_shared<PointerSourceLive>();
    d.buttonMonitor = &makePointerButtonMonitorLive;
    d.powerAssertion = std::make_shared<PowerAssertionLive>();
    return d;
}

SessionHandleLive::SessionHandleLive(RecordingConfiguration configuration, std::optional<std::string> cameraID,
                                     std::optional<std::string> micID, std::optional<std::uint32_t> displayID,
                                     std::optional<CaptureTarget> captureTarget,
                                     std::optional<CapturePrivacyPolicy> capturePrivacyPolicy,
                                     CameraPreviewPresenter cameraPreviewPresenter, CameraFrameSink cameraFrameSink,
                                     Dependencies dependencies)
    : configuration(configuration),
      cameraID(std::move(cameraID)),
      micID(std::move(micID)),
      captureTarget(effectiveTarget(captureTarget, configuration, displayID)),
      cameraPreviewPresenter(std::move(cameraPreviewPresenter)),
      cameraFrameSink(std::move(cameraFrameSink)),
      dependencies(std::move(dependencies)),
      powerAssertion(this->dependencies.powerAssertion) {
    // Every missing dependency is gathered first, so one exception names them all, for example
    // "SessionHandleLive is made without pointer powerAssertion".
    std::string unset;
    for (const auto& [name, given] : {std::pair{"cameraHub", this->dependencies.cameraHub != nullptr},
                                      std::pair{"systemAudioDevice", bool(this->dependencies.systemAudioDevice)},
                                      std::pair{"pointer", bool(this->dependencies.pointer)},
                                      std::pair{"buttonMonitor", bool(this->dependencies.buttonMonitor)},
                                      std::pair{"powerAssertion", bool(this->dependencies.powerAssertion)}})
        if (!given) unset += std::string(" ") + name;
    if (!unset.empty()) throw std::invalid_argument("SessionHandleLive is made without" + unset);
    // A policy passed to the constructor wins over the configuration's.
    this->capturePrivacyPolicy = capturePrivacyPolicy ? *capturePrivacyPolicy : configuration.capturePrivacyPolicy;
    // The timer is connected here but only started by startHealthPolling at the end of a start;
    // stopWatching stops it.
    healthTimer.setTimerType(Qt::PreciseTimer);
    healthTimer.setInterval(this->dependencies.healthIntervalMs);
    connect(&healthTimer, &QTimer::timeout, this, [this] { pollHealth(); });
}

SessionHandleLive::~SessionHandleLive() {
    stopWatching();
    // A handle dropped with its take still running (the application ending) keeps the take: it is
    // stopped and finalized as a Stop would, and the worker's end below waits for that.
    if (const std::shared_ptr<RecordingSession> running = std::exchange(session, nullptr)) {
        FileLog::log("SessionHandleLive: released while recording; stopping and keeping the take");
        worker.async([running] {
            try {
                const std::filesystem::path take = running->stop();
                FileLog::log("SessionHandleLive: the released take was kept at " + take.string());
            } catch (...) {
                // The sealed chunks and the journal stay for the recovery at the next start.
                logFailure("session.stop", std::current_exception());
            }
        });
    }
    // Queued after the stop above; the assertion is captured by value because this object is going
    // away.
    worker.async([assertion = powerAssertion] { assertion->release(); });
}

void SessionHandleLive::post(std::function<void()> work) {
    // The work's captures are let go of on this object's thread: a caller's completion may hold
    // the last reference to this handle, and released on the worker it would join itself.
    queueOn(this, std::move(work));
}

// Camera-only takes weigh only the microphone choice; screen takes also weigh the video bitrate
// and the camera choice.
CaptureHealthPolicy SessionHandleLive::healthPolicy(const RecordingConfiguration& configuration) {
    if (configuration.mode == RecordingMode::cameraOnly) return CaptureHealthPolicy::forCameraOnlyTake(configuration.captureMic);
    return CaptureHealthPolicy::forScreenTake(configuration.videoBitrate(), configuration.captureCamera,
                                              configuration.captureMic);
}

// For example, a screen take with camera and mic watches screen, systemAudio, camera and
// microphone, while a camera-only take with mic watches camera and microphone.
std::vector<CaptureTrack> SessionHandleLive::healthTracks(const RecordingConfiguration& configuration) {
    std::vector<CaptureTrack> tracks;
    if (configuration.mode == RecordingMode::cameraOnly) {
        tracks.push_back(CaptureTrack::camera);
    } else {
        tracks.push_back(CaptureTrack::screen);
        tracks.push_back(CaptureTrack::systemAudio);
        if (configuration.captureCamera) tracks.push_back(CaptureTrack::camera);
    }
    if (configuration.captureMic) tracks.push_back(CaptureTrack::microphone);
    return tracks;
}

// MARK: start

void SessionHandleLive::start(const std::filesystem::path& projectURL, Dimensions, StartDone done) {
    FileLog::log("SessionHandleLive.start: begin camera=" + yesNo(configuration.captureCamera) +
                 " mic=" + yesNo(configuration.captureMic) + " target=" + describe(captureTarget));
    // Cleared only by endStart, so a stop or cancel called meanwhile waits in afterStart instead
    // of finding no session.
    startInFlight = true;
    // The providers as they are now; one set while the start runs is handed over when it ends.
    const Providers providers{elementPrivacyProvider, annotationProvider, capturePrivacyPolicy};
    const auto began = std::chrono::steady_clock::now();
    // The whole start runs on the worker and captures this as a raw pointer; every result comes
    // back through post.
    worker.async([this, providers, projectURL, began, done = std::move(done)]() mutable {
        const SoundInputs sound = warmSoundInputs();
        // The screen saver and sleep are held off beside the start: asking the desktop's
        // services for it waits on them, and nothing of the start needs it.
        power.async([this] { acquirePowerAssertion(); });
        // An empty task synced on the power worker returns only after acquirePowerAssertion has
        // finished, so both outcomes below wait for the acquire.
        const auto held = [this] { power.sync([] {}); };
        try {
            Started started = startOnWorker(projectURL, providers, sound);
            // Waited for before the take is handed over, so a release run later on the worker
            // cannot overtake the acquire.
            held();
            started.freeBytes = dependencies.availableBytes(projectURL);
            // Cursor devices open only when the source reported a frame and pointer tracking is
            // enabled; camera-only starts never set a geometry.
            if (started.geometry && dependencies.tracksPointer)
                started.cursor = openCursorDevices(started.session, *started.geometry);
            FileLog::log("SessionHandleLive.start: live " +
                         std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - began)
                                            .count()) +
                         " ms after its start began");
            // The started take moves to the handle's thread; any provider or policy changed while
            // the start ran is then pushed to the new screen recorder without a completion.
            post([this, started = std::move(started), providers, projectURL, done = std::move(done)]() mutable {
                finishStart(std::move(started), projectURL);
                if (screen && elementPrivacyProvider != providers.elements)
                    setElementPrivacyProvider(elementPrivacyProvider, nullptr);
                if (screen && annotationProvider != providers.annotations)
                    setAnnotationProvider(annotationProvider, nullptr);
                if (screen && capturePrivacyPolicy != providers.privacy)
                    updateCapturePrivacyPolicy(capturePrivacyPolicy, nullptr);
                // done runs before endStart, so a stop or cancel queued during the start acts only
                // after the caller has learned the start succeeded.
                if (done) done(nullptr);
                endStart();
            });
        } catch (const StepFailure& failure) {
            // A failed start waits for the acquire, releases the assertion and reports the step's
            // original error; the handle's fields were never set.
            held();
            releasePowerAssertion();
            logFailure(failure.step, failure.error);
            post([this, error = failure.error, done = std::move(done)] {
                if (done) done(error);
                endStart();
            });
        }
    });
}

// Runs on the worker. The take's sound inputs open first and warm beside the
// rest of the start: a capture times its first sound only some 0.2 s after it
// opens, which would otherwise come after every other track of the take is
// ready. The tracks then take the running inputs over.
SessionHandleLive::SoundInputs SessionHandleLive::warmSoundInputs() const {
    SoundInputs sound;
    if (configuration.captureMic) {
        AudioCapture::Options options;
        options.deviceID = micID;
        sound.mic = std::make_shared<WarmAudioCapture>(std::make_shared<AudioCaptureLive>());
        sound.mic->warm(options);
    }
    if (configuration.mode != RecordingMode::cameraOnly) {
        // The output is chosen now, for the warm-up and the screen track alike.
        sound.systemAudioDevice =
            dependencies.systemAudioDevice();
        // Screen takes always get a system audio capture, even when no output device was found to
        // warm it with.
        sound.systemAudio = std::make_shared<WarmAudioCapture>(std::make_shared<AudioCaptureLive>());
        if (sound.systemAudioDevice) {
            AudioCapture::Options options;
            options.deviceID = sound.systemAudioDevice;
            sound.systemAudio->warm(options);
        }
    }
    return sound;
}

// Runs on the worker. Reads only the handle's fixed fields and the providers handed over at the call.
SessionHandleLive::Started SessionHandleLive::startOnWorker(const std::filesystem::path& projectURL,
                                                           const Providers& providers, const SoundInputs& sound) {
    const std::vector<CaptureTrack> tracks = healthTracks(configuration);
    const CaptureHealthPolicy policy = healthPolicy(configuration);

    // Camera-only takes never resolve a screen source, and every failure of their start is
    // reported as the one step startCameraOnly.
    if (configuration.mode == RecordingMode::cameraOnly) {
        return inStep("startCameraOnly", [&] {
            FileLog::log("SessionHandleLive.startCameraOnly: begin format=" +
                         std::string(rawValue(configuration.cameraCanvasFormat)));
            CaptureDiskSafety::preflight(projectURL, tracks, policy, dependencies.availableBytes);
            auto health = std::make_shared<LiveCaptureHealth>(tracks, policy);
            return startCameraOnlyOnWorker(projectURL, health, sound);
        });
    }

    // X11 lets every client of the display read the screen: there is no capture permission to ask for.
    FileLog::log("SessionHandleLive.start: screen capture preflight OK");

    // The factory is shared with the screen recorder built below, which takes its sources from it.
    const auto sources =
        std::make_shared<ScreenCaptureSourceFactory>(captureTarget, providers.privacy, dependencies.ownApplicationId);
    const LiveCaptureSource source = inStep("resolveCaptureSource", [&] { return sources->resolve(); });
    Started started;
    // Pointer positions are later mapped against the frame that the resolved source reports.
    started.geometry = CursorCaptureGeometry{source.cursorFrame};
    FileLog::log("SessionHandleLive.start: source resolved " + std::to_string(source.widthInPoints) + "x" +
                 std::to_string(source.heightInPoints) + " cursor=" + describe(source.cursorFrame));
    // A failure to size the take counts as a failure of resolving the source.
    const Dimensions dimensions = inStep("resolveCaptureSource", [&] {
        return configuration.dimensions(source.widthInPoints, source.heightInPoints, source.backingScaleFactor);
    });
    // The disk check runs once the source is known but before the session starts writing the take.
    inStep("diskPreflight", [&] { CaptureDiskSafety::preflight(projectURL, tracks, policy, dependencies.availableBytes); });

    return inStep("session.start", [&] {
        started.liveHealth = std::make_shared<LiveCaptureHealth>(tracks, policy);
        const HealthReporter reporter = LiveCaptureHealth::reporter(started.liveHealth);

        ScreenTrackRecorderLive::Dependencies screenDependencies;
        screenDependencies.systemAudio = sound.systemAudio;
        // The recorder gets the device chosen at warm-up, so it records the same output that was
        // warmed.
        screenDependencies.systemAudioDevice = [device = sound.systemAudioDevice] { return device; };
        screenDependencies.writers = dependencies.writers;
        started.screen = std::make_shared<ScreenTrackRecorderLive>(sources, configuration, dimensions, screenDependencies);
        if (providers.elements) started.screen->setElementPrivacyProvider(providers.elements);
        if (providers.annotations) started.screen->setAnnotationProvider(providers.annotations);
        started.screen->setHealthReporter(reporter);
        FileLog::log("SessionHandleLive.start: screen track initialized");

        // In a screen take the camera writes its own camera track beside the screen.
        if (configuration.captureCamera) started.camera = cameraRecorder(RecordingTrack::camera, reporter);
        FileLog::log(std::string("SessionHandleLive.start: camera track ") + (started.camera ? "initialized" : "skipped") +
                     " deviceID=" + cameraID.value_or("default"));
        const std::shared_ptr<MicTrackRecorderLive> mic = micRecorder(sound, reporter);
        FileLog::log(std::string("SessionHandleLive.start: mic track ") + (mic ? "initialized" : "skipped") +
                     " deviceID=" + micID.value_or("default"));

        // Only a take with a camera gets a camera layer; its placement values are fixed here,
        // while its shape and background follow the configuration.
        std::optional<CameraLayer> cameraLayer;
        if (started.camera) {
            CameraLayer layer;
            layer.layout = CameraLayout::overlay;
            layer.aspectRatio = 1.0;
            layer.columnWidth = 25.0;
            layer.enabled = true;
            layer.shape = configuration.cameraShape;
            layer.x = 85;
            layer.y = 85;
            layer.size = 20;
            layer.background = configuration.cameraBackground;
            cameraLayer = layer;
        }
        std::optional<CursorLayer> cursorLayer;
        // Only a take with the cursor disabled passes a cursor layer, built from these values;
        // otherwise none is passed.
        if (!configuration.cursorEnabled) cursorLayer = CursorLayer{false, 1.0, true, false};

        RecordingTracks recorders{started.screen, started.camera, mic};
        started.session =
            std::make_shared<RecordingSession>(dependencies.store, recorders, configuration, cameraLayer, cursorLayer);
        // If the session's start throws, the failure is reported as session.start, and the Started
        // built so far is dropped with it.
        started.session->start(projectURL, dimensions);
        FileLog::log("SessionHandleLive.start: session started OK");
        return started;
    });
}

// The camera recorder fills the session's screen slot, with no camera slot, and the take is sized
// by the camera-only canvas instead of a screen source.
SessionHandleLive::Started SessionHandleLive::startCameraOnlyOnWorker(const std::filesystem::path& projectURL,
                                                                      const std::shared_ptr<LiveCaptureHealth>& health,
                                                                      const SoundInputs& sound) {
    const Dimensions dimensions = configuration.cameraOnlyDimensions();
    const HealthReporter reporter = LiveCaptureHealth::reporter(health);
    Started started;
    started.liveHealth = health;
    started.camera = cameraRecorder(RecordingTrack::screen, reporter);
    RecordingTracks recorders{started.camera, nullptr, micRecorder(sound, reporter)};
    started.session = std::make_shared<RecordingSession>(dependencies.store, recorders, configuration, std::nullopt,
                                                         CursorLayer{false, 1.0, true, false});
    started.session->start(projectURL, dimensions);
    // The camera writes the project's screen track; it is reported as such only to the session.
    started.camera.reset();
    FileLog::log("SessionHandleLive.startCameraOnly: session started OK " + std::to_string(dimensions.width) + "x" +
                 std::to_string(dimensions.height));
    return started;
}

// The recorder always reports health as the camera track, whichever project track it writes.
std::shared_ptr<CameraTrackRecorderLive> SessionHandleLive::cameraRecorder(RecordingTrack track,
                                                                           const HealthReporter& reporter) {
    CameraTrackRecorderLive::Dependencies cameraDependencies;
    cameraDependencies.hub = dependencies.cameraHub;
    cameraDependencies.writers = dependencies.writers;
    const auto camera = std::make_shared<CameraTrackRecorderLive>(cameraID, track, CaptureTrack::camera, cameraDependencies);
    camera->setHealthReporter(reporter);
    // Hooked up here so that the camera's own start reaches them.
    QPointer<SessionHandleLive> self(this);
    // The attachment may be called on another thread; it hops to this object's thread and does
    // nothing once the handle is gone.
    if (cameraPreviewPresenter) {
        camera->setPreviewAttachment(
            [self, presenter = cameraPreviewPresenter](const std::shared_ptr<CameraCaptureSession>& running) {
                QMetaObject::invokeMethod(
                    self.data(), [self, presenter, running] { if (self) presenter(running); }, Qt::QueuedConnection);
            });
    }
    if (cameraFrameSink) {
        // Each preview frame also counts as a camera heartbeat for the health check before it
        // reaches the sink.
        camera->setPreviewFrameHandler([reporter, sink = cameraFrameSink](const SharedVideoFrame& frame) {
            reporter(CaptureHealthEvent::heartbeat(CaptureTrack::camera));
            sink(frame);
        });
    }
    return camera;
}

std::shared_ptr<MicTrackRecorderLive> SessionHandleLive::micRecorder(const SoundInputs& sound,
                                                                     const HealthReporter& reporter) const {
    // With a microphone chosen, the recorder takes over the capture that warmSoundInputs already
    // opened.
    if (!configuration.captureMic) return nullptr;
    MicTrackRecorderLive::Dependencies micDependencies;
    micDependencies.capture = sound.mic;
    micDependencies.writers = dependencies.writers;
    const auto mic = std::make_shared<MicTrackRecorderLive>(micID, micDependencies);
    mic->setHealthReporter(reporter);
    return mic;
}

// Runs only on the handle's thread through post, so these fields are written where every other
// member reads them; each take starts with a fresh watchdog.
void SessionHandleLive::finishStart(Started started, const std::filesystem::path& projectURL) {
    session = std::move(started.session);
    screen = std::move(started.screen);
    camera = std::move(started.camera);
    liveHealth = std::move(started.liveHealth);
    healthDestinationURL = projectURL;
    freeBytes = started.freeBytes;
    screenStallWatchdog = ScreenStallWatchdog{};
    // Only RecordingMode::screen takes keep a cursor geometry and track the pointer.
    if (configuration.mode == RecordingMode::screen) {
        cursorCaptureGeometry = started.geometry;
        if (dependencies.tracksPointer) startCursorTracking(std::move(started.cursor));
    }
    startHealthPolling();
}

// The flag is cleared first, so an operation that calls runWhenStarted again runs at once instead
// of joining the queue being drained.
void SessionHandleLive::endStart() {
    startInFlight = false;
    while (!afterStart.empty()) {
        auto operation = std::move(afterStart.front());
        afterStart.pop_front();
        operation();
    }
}

// Outside a start, the operation runs right away, inside the caller's call.
void SessionHandleLive::runWhenStarted(std::function<void()> operation) {
    if (startInFlight)
        afterStart.push_back(std::move(operation));
    else
        operation();
}

// MARK: stop and cancel

std::shared_ptr<RecordingSession> SessionHandleLive::detachTake() {
    // Cursor and health polling stop before the session is taken, so no poll touches a take that
    // is being finished; the health tracker object itself stays until dropTake.
    stopWatching();
    std::shared_ptr<RecordingSession> running = std::exchange(session, nullptr);
    screen.reset();
    camera.reset();
    return running;
}

// Clears what the health and disk polling used; it runs on the handle's thread once the take has
// finished on the worker.
void SessionHandleLive::dropTake() {
    liveHealth.reset();
    healthDestinationURL.reset();
    freeBytes.reset();
    cursorCaptureGeometry.reset();
}

void SessionHandleLive::stop(StopDone done) {
    runWhenStarted([this, done = std::move(done)]() mutable {
        FileLog::log("SessionHandleLive.stop: begin");
        const std::shared_ptr<RecordingSession> running = detachTake();
        // Even without a take, the stop goes through the worker to release the assertion, then
        // fails with writerFailed "not started".
        if (!running) {
            FileLog::log("SessionHandleLive.stop: no active session");
            liveHealth.reset();
            healthDestinationURL.reset();
            worker.async([this, done = std::move(done)]() mutable {
                powerAssertion->release();
                post([done = std::move(done)] {
                    if (done) done(std::nullopt, std::make_exception_ptr(RecordingError::writerFailed("not started")));
                });
            });
            return;
        }
        worker.async([this, running, done = std::move(done)]() mutable {
            std::optional<std::filesystem::path> url;
            std::exception_ptr failure;
            try {
                url = running->stop();
            } catch (...) {
                failure = std::current_exception();
            }
            // The verdict and warning are read on the worker right after the stop, whether or not
            // it threw.
            const std::optional<RecordingStopVerdict> verdict = running->lastStopVerdict();
            const std::optional<std::string> stopWarning = running->lastStopWarning();
            releasePowerAssertion();
            if (failure) logFailure("session.stop", failure);
            post([this, url, failure, verdict, stopWarning, done = std::move(done)] {
                dropTake();
                if (!failure) {
                    // partialStop is replaced only after a successful stop, so a failed stop
                    // leaves the value from before.
                    partialStop = verdict;
                    if (stopWarning) {
                        // url is set whenever failure is empty, because running->stop() returned.
                        FileLog::log("SessionHandleLive.stop: end WITH WARNING url=" + url->string() + " warning=" + *stopWarning);
                    } else {
                        FileLog::log("SessionHandleLive.stop: end OK url=" + url->string());
                    }
                }
                if (done) done(failure ? std::nullopt : url, failure);
            });
        });
    });
}

void SessionHandleLive::cancel(Done done) {
    runWhenStarted([this, done = std::move(done)]() mutable {
        FileLog::log("SessionHandleLive.cancel: begin");
        const std::shared_ptr<RecordingSession> running = detachTake();
        if (!running) FileLog::log("SessionHandleLive.cancel: no active session");
        // The worker pass runs even without a take, so the assertion is released and done still
        // runs.
        worker.async([this, running, done = std::move(done)]() mutable {
            if (running) {
                try {
                    running->cancel();
                } catch (...) {
                    // A failed cancel is only logged; the caller's done runs all the same.
                    logFailure("session.cancel", std::current_exception());
                }
            }
            releasePowerAssertion();
            post([this, running, done = std::move(done)] {
                // Only a take that was detached has anything to drop.
                if (running) {
                    dropTake();
                    FileLog::log("SessionHandleLive.cancel: end");
                }
                if (done) done();
            });
        });
    });
}

// MARK: the running take (cursor sampling: SessionHandleLiveCursor.cpp; health and disk polling:
// SessionHandleLiveHealth.cpp; the power assertion: SessionHandleLivePower.cpp)

double SessionHandleLive::elapsed() const { return session ? session->elapsed() : 0; }

bool SessionHandleLive::isPaused() const { return session && session->isPaused(); }

// Nothing is recorded without a running take; the callback's second argument is ignored.
void SessionHandleLive::feedCursorMove(double t, double x, double y) {
    if (session) session->updateCursor([&](CursorEventAccumulator& cursor, double) { cursor.recordMove(t, x, y); });
}

void SessionHandleLive::feedCursorClick(double t, double x, double y, bool down) {
    if (session) session->updateCursor([&](CursorEventAccumulator& cursor, double) { cursor.recordClick(t, x, y, down); });
}

// Camera-only takes reset camera during their start, so they report no preview session here.
std::shared_ptr<CameraCaptureSession> SessionHandleLive::cameraPreviewSession() const {
    return camera ? camera->captureSession() : nullptr;
}

// With no target, done is still posted instead of called at once, so it never runs inside the
// caller's own call.
template <class Target, class Work>
void SessionHandleLive::runOnWorker(std::shared_ptr<Target> target, Work work, Done done) {
    if (!target) {
        if (done) post(std::move(done));
        return;
    }
    worker.async([this, target = std::move(target), work = std::move(work), done = std::move(done)]() mutable {
        work(*target);
        if (done) post(std::move(done));
    });
}

// Uses the session as it is now, so a pause issued while a start is still running finds none and
// only completes.
void SessionHandleLive::pause(Done done) {
    runOnWorker(session, [](RecordingSession& running) { running.pause(); }, std::move(done));
}

void SessionHandleLive::resume(Done done) {
    runOnWorker(session, [](RecordingSession& running) { running.resume(); }, std::move(done));
}

void SessionHandleLive::updateCameraBackground(const std::optional<CameraBackgroundEffect>& effect) {
    if (session) session->updateCameraBackground(effect);
}

void SessionHandleLive::updatePrivacyRegions(std::vector<PrivacyRegion> regions, Done done) {
    runOnWorker(
        screen,
        [regions = std::move(regions)](ScreenTrackRecorderLive& recorder) mutable {
            recorder.updatePrivacyRegions(std::move(regions));
        },
        std::move(done));
}

// Stored even without a screen recorder, so a start in flight hands the newest policy over when it
// ends.
void SessionHandleLive::updateCapturePrivacyPolicy(CapturePrivacyPolicy policy, Done done) {
    capturePrivacyPolicy = policy;
    runOnWorker(
        screen,
        [policy = std::move(policy)](ScreenTrackRecorderLive& recorder) mutable {
            recorder.updateCapturePrivacy(std::move(policy));
        },
        std::move(done));
}

// Stored first, for the same reason as the capture privacy policy.
void SessionHandleLive::setElementPrivacyProvider(std::shared_ptr<ScreenElementPrivacyProviding> provider, Done done) {
    elementPrivacyProvider = provider;
    runOnWorker(
        screen, [provider](ScreenTrackRecorderLive& recorder) { recorder.setElementPrivacyProvider(provider); },
        std::move(done));
}

void SessionHandleLive::setAnnotationProvider(std::shared_ptr<ScreenAnnotationProviding> provider, Done done) {
    annotationProvider = provider;
    runOnWorker(
        screen, [provider](ScreenTrackRecorderLive& recorder) { recorder.setAnnotationProvider(provider); },
        std::move(done));
}

// Shared by detachTake and the destructor: cursor tracking, the health timer and the health
// tracker stop before the session is let go.
void SessionHandleLive::stopWatching() {
    stopCursorTracking();
    healthTimer.stop();
    if (liveHealth) liveHealth->stop();
}

}  // namespace brivel
