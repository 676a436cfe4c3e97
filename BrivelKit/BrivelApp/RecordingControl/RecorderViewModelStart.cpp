// The recorder's take from its start: picking elements to hide, pause and
// resume, the start through the session handle with its drawing tools, and a
// start that fails or is stopped while in flight.
#include "RecorderViewModel.h"

#include "BrivelApp/AppCore/GuiThread.h"

#include "Foundation/FileLog.h"
#include "Recorder/RecordingError.h"

#include <QPointer>

namespace brivel {

// MARK: picking elements, pause and resume

void RecorderViewModel::choosePrivacyElements() {
    // Picking is refused when it is already underway, in camera-only mode, or when no
    // element-privacy provider is set.
    if (choosingPrivacyElements || mode == RecordingMode::cameraOnly || !elementPrivacy) return;
    choosingPrivacyElements = true;
    // The drawing tools are switched off before the picker takes over.
    tools->deactivate();
    // A take already paused is not paused here. It is therefore also not resumed when picking
    // ends.
    const bool pausesTake = isRecording() && !paused;
    QPointer<RecorderViewModel> self(this);
    // The picker is started either as the pause's completion or directly. In both cases the view
    // model and provider are re-checked first, because a pause completes later.
    const auto begin = [self, pausesTake] {
        if (!self || !self->elementPrivacy) return;
        self->elementPrivacy->begin(
            [self](int count) {
                if (!self) return;
                self->elementCount = count;
                self->announce();
            },
            [self, pausesTake] {
                if (!self) return;
                self->choosingPrivacyElements = false;
                if (pausesTake && self->isRecording()) self->resumeRecording();
            });
    };
    if (pausesTake)
        pauseRecording(begin);
    else
        begin();
}

// Pause and resume share changePause and differ only in the SessionHandle member they call.
void RecorderViewModel::pauseRecording(Done done) { changePause(&SessionHandle::pause, std::move(done)); }

void RecorderViewModel::resumeRecording(Done done) { changePause(&SessionHandle::resume, std::move(done)); }

// Without a recording session this returns at once, but done is still called, so callers can
// always rely on their completion.
void RecorderViewModel::changePause(void (SessionHandle::*change)(SessionHandle::Done), Done done) {
    if (!isRecording() || !session) {
        if (done) done();
        return;
    }
    // The handle is held by the completion, so the paused state is read from the handle that was
    // actually changed, even if session has moved on since.
    const std::shared_ptr<SessionHandle> handle = session;
    QPointer<RecorderViewModel> self(this);
    ((*handle).*change)([self, handle, done = std::move(done)] {
        if (self) {
            // The flag is taken from the handle's isPaused rather than assumed from the call made,
            // so it matches what the session reports.
            self->paused = handle->isPaused();
            self->announce();
        }
        // done runs even when the view model is gone.
        if (done) done();
    });
}

// MARK: start

QString RecorderViewModel::projectFileName() const {
    // The name is a fourteen-digit local timestamp, a dash, the first eight characters of a
    // lowercased new UUID, and the .brivelproj extension.
    return now().toString(QStringLiteral("yyyyMMdd-HHmmss")) + "-" + newUuid().toLower().left(8) + ".brivelproj";
}

void RecorderViewModel::startRecording(Done done) {
    // A start is allowed from idle or from the error phase, and only when no other start is in
    // flight. A refused start still calls done.
    if ((!isIdle() && currentPhase.kind != RecorderPhase::Kind::error) || startInFlight) {
        if (done) done();
        return;
    }
    // State left over from a previous take is cleared before the asynchronous start begins.
    setPhase(RecorderPhase::preparing());
    health.reset();
    autoStopInProgress = false;
    cameraPreview = false;
    announce();
    // startClock times the whole start, for the latency line logged once the session is live.
    startClock.start();
    startInFlight = true;
    abortRequested = false;
    // Each start gets a new generation. Continuations compare it with takeGeneration, which
    // cancelRecording also advances, to see whether their take is still the current one.
    const std::uint64_t generation = ++takeGeneration;
    // The configuration is copied now, so settings changed during the asynchronous start do not
    // affect this take.
    const RecordingConfiguration configuration = currentRecordingConfiguration();
    Path folder = projectsDirectory();

    std::error_code error;
    // With the error_code overload, a failure is reported in error instead of being thrown. A
    // folder that already exists is not an error.
    std::filesystem::create_directories(folder, error);
    if (error) {
        // The failure is wrapped in a filesystem_error so that errorMessage reports it through its
        // std::exception branch.
        startFailed(std::make_exception_ptr(std::filesystem::filesystem_error("cannot create the recordings folder",
                                                                              folder, error)),
                    std::move(done));
        return;
    }
    QPointer<RecorderViewModel> self(this);
    auto next = [self, generation, configuration, folder = std::move(folder), done = std::move(done)]() mutable {
        if (self) self->continueStart(generation, configuration, std::move(folder), std::move(done));
    };
    // Session creation continues only after preRecordingHandoff calls back.
    preRecordingHandoff(std::move(next));
}

void RecorderViewModel::continueStart(std::uint64_t generation, RecordingConfiguration configuration, Path folder,
                                      Done done) {
    // The clock is copied from startClock, so the logged latency covers the time from the original
    // request.
    const QElapsedTimer clock = startClock;
    std::shared_ptr<SessionHandle> handle;
    try {
        // Both a thrown error and a null handle from sessionFactory end in startFailed.
        handle = sessionFactory(configuration, takeCamera());
        if (!handle) throw RecordingError::writerFailed("no session handle");
    } catch (...) {
        startFailed(std::current_exception(), std::move(done));
        return;
    }
    QPointer<RecorderViewModel> self(this);
    // A tracker is used only when the element-privacy provider exists and returns one.
    const std::shared_ptr<ScreenElementPrivacyProviding> tracker = elementPrivacy ? elementPrivacy->tracker() : nullptr;
    // Setup is chained through completions: tracker, then annotation provider, then hot keys, then
    // the session's start. Each step runs in the previous one's callback.
    auto afterTracker = [self, handle, generation, configuration, folder = std::move(folder), clock,
                         done = std::move(done)]() mutable {
        if (!self) return;
        handle->setAnnotationProvider(self->tools->store(), [self, handle, generation, configuration, folder, clock,
                                                               done = std::move(done)]() mutable {
            if (!self) return;
            // The stop key in every take; the drawing tools' key where the screen is recorded.
            for (const KeyGrabError& refused : self->tools->beginSession(configuration.mode))
                FileLog::log("RecorderViewModel.startRecording: hot key unavailable: " + refused.message);
            const Path url = folder / self->projectFileName().toStdString();
            // The package path is recorded before the session starts writing to it.
            self->takePackage = url;
            handle->start(url, Dimensions{0, 0}, [self, handle, generation, clock, hidden = configuration.capturePrivacyPolicy,
                                                  done = std::move(done)](
                                                     std::exception_ptr failure) mutable {
                if (!self) return;
                if (failure) {
                    self->startFailed(failure, std::move(done));
                    return;
                }
                // A stop or cancel that came while no session existed set abortRequested. A cancel
                // also advanced takeGeneration. Either way the freshly started handle is discarded
                // instead of becoming the session.
                if (self->abortRequested || generation != self->takeGeneration) {
                    self->settleAbortedStart(handle, std::move(done));
                    return;
                }
                // startInFlight is cleared here only on success. The failure and abort paths clear
                // it in startFailed and settleAbortedStart.
                self->startInFlight = false;
                const std::weak_ptr<SessionHandle> weakHandle = handle;
                // The health handler holds the handle weakly, so it does not keep the session
                // alive. healthSnapshot compares it with session.
                handle->setHealthSnapshotHandler([self, weakHandle](const CaptureHealthSnapshot& snapshot) {
                    if (self) self->healthSnapshot(weakHandle, snapshot);
                });
                // session is assigned only after a successful start. A stop before this point
                // finds no session and sets abortRequested instead.
                self->session = handle;
                // Applications hidden while the take was being started are kept out of it too.
                if (self->policy != hidden)
                    handle->updateCapturePrivacyPolicy(self->policy, nullptr);
                self->failureKind.reset();
                self->warning.reset();
                self->health.reset();
                self->paused = false;
                self->setPhase(RecorderPhase::recording(self->now()));
                emit self->recordingHUDRequested(true);
                // The replace-take's automatic stop is armed only when a replace preparation is
                // set.
                self->armReplacementAutoStopIfNeeded();
                FileLog::log("RecorderViewModel.startRecording: from the start request to a live session in " +
                             std::to_string(clock.elapsed()) + "ms");
                if (done) done();
            });
        });
    };
    // With a tracker, the rest of the setup waits for the provider to be installed. Without one,
    // it runs at once.
    if (tracker)
        handle->setElementPrivacyProvider(tracker, std::move(afterTracker));
    else
        afterTracker();
}

RecorderViewModel::TakeCamera RecorderViewModel::takeCamera() {
    QPointer<RecorderViewModel> self(this);
    TakeCamera camera;
    // The presenter hides the bubble when it gets no camera session.
    camera.previewPresenter = [self](std::shared_ptr<CameraCaptureSession> session) {
        if (!self) return;
        if (!session) {
            emit self->cameraBubbleRequested(false);
            return;
        }
        // A take's camera may come up after its start already failed or was stopped: the
        // bubble shows only while the take prepares or records.
        if (self->isPreparing() || self->isRecording()) emit self->cameraBubbleRequested(true);
    };
    // Each frame is handed to GuiThread::post. The signal is emitted from the posted task, which
    // checks that the view model still exists.
    camera.frameSink = [self](const SharedVideoFrame& frame) {
        GuiThread::post([self, frame] {
            if (self) emit self->cameraFrameArrived(frame);
        });
    };
    return camera;
}

// A failed start releases the session, the preflight approval, the hot keys and the floating
// panels at once. The phase is set only after preRecordingRollback calls back.
void RecorderViewModel::startFailed(std::exception_ptr error, Done done) {
    FileLog::log("RecorderViewModel.startRecording: failed: " + describeFailure(error));
    session.reset();
    invalidateActivePreflightApproval();
    // A failed start ends the drawing tools' session like a stop: no hot key stays grabbed.
    tools->endSession();
    closeFloatingPanels();
    QPointer<RecorderViewModel> self(this);
    // abortRequested is read before the rollback. This keeps the outcome tied to whether a stop or
    // cancel came during this start.
    const bool aborted = abortRequested;
    auto finish = [self, error, aborted, done = std::move(done)] {
        if (self) {
            self->startInFlight = false;
            self->abortRequested = false;
            // A start that was also asked to stop returns to idle with no error shown. Otherwise
            // fail sets the error phase and its message.
            if (aborted)
                self->setPhase(RecorderPhase::idle());
            else
                self->fail(error);
        }
        if (done) done();
    };
    preRecordingRollback(std::move(finish));
}

// The handle never became session, so it is cancelled directly. Its completion keeps it alive
// until the cancel answers.
void RecorderViewModel::settleAbortedStart(const std::shared_ptr<SessionHandle>& handle, Done done) {
    FileLog::log("RecorderViewModel.startRecording: stopped while starting; discarding the take");
    tools->endSession();
    closeFloatingPanels();
    QPointer<RecorderViewModel> self(this);
    handle->cancel([self, handle, done = std::move(done)] {
        if (self) {
            self->startInFlight = false;
            self->abortRequested = false;
            self->paused = false;
            self->setPhase(RecorderPhase::idle());
        }
        if (done) done();
    });
}

// Any pending replace-take automatic stop is cancelled before the error is shown. The error's kind
// and message are stored for the view.
void RecorderViewModel::fail(const std::exception_ptr& error) {
    cancelReplacementAutoStop();
    failureKind = errorKind(error);
    setPhase(RecorderPhase::error(errorMessage(error)));
}

// Without a session the elapsed time is 0.
double RecorderViewModel::currentElapsed() const { return session ? session->elapsed() : 0; }

}  // namespace brivel
