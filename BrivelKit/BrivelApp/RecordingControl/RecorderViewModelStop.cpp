// The recorder's take to its end: stop (with the merge into a prepared
// project), cancel, restart, and the replace-take's automatic stop.
#include "RecorderViewModel.h"

#include "CaptureMessageText.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/TimingMark.h"

#include "Foundation/FileLog.h"
#include "Recorder/RecordingError.h"

#include <QPointer>

#include <algorithm>

namespace brivel {

namespace {

// This is the shortest sleep between automatic-stop checks, in seconds. It keeps a remaining time
// that is positive but tiny from producing a near-zero wait.
constexpr double minimumAutoStopWaitSeconds = 0.05;

QString localized(const char* key) { return BrivelL10n::tr(QString::fromLatin1(key)); }

}  // namespace

// MARK: stop, cancel, restart

void RecorderViewModel::tearDownPickerAndTools() {
    // An unfinished pick is ended as cancelled, and the provider's preview is stopped.
    if (elementPrivacy) {
        if (elementPrivacy->isPicking()) elementPrivacy->finishCancelled();
        elementPrivacy->stopPreview();
    }
    choosingPrivacyElements = false;
    tools->endSession();
    cancelReplacementAutoStop();
}

// session is taken out and left null. The per-take flags are cleared and the panels closed, so the
// next take starts clean while the caller keeps the handle.
std::shared_ptr<SessionHandle> RecorderViewModel::releaseSession() {
    std::shared_ptr<SessionHandle> handle = std::exchange(session, nullptr);
    autoStopInProgress = false;
    health.reset();
    cameraPreview = false;
    announce();
    closeFloatingPanels();
    return handle;
}

void RecorderViewModel::closeFloatingPanels() {
    emit cameraBubbleRequested(false);
    emit recordingHUDRequested(false);
}

void RecorderViewModel::stopRecording(StopDone done) {
    tearDownPickerAndTools();
    // With no session, a start still in flight is marked for abort, and done gets no project.
    if (!session) {
        if (startInFlight) abortRequested = true;
        if (done) done(std::nullopt);
        return;
    }
    // The generation is captured before stopping. If a cancel or new start advances it meanwhile,
    // the completion leaves the newer state alone.
    const std::uint64_t generation = takeGeneration;
    const std::shared_ptr<SessionHandle> handle = releaseSession();
    QPointer<RecorderViewModel> self(this);
    TimingMark::log("RecorderViewModel: the take's stop begins");
    // The completion holds the handle, so keepWarningOf and the merge can still read its stop
    // verdict.
    handle->stop([self, handle, generation, done = std::move(done)](std::optional<Path> take, std::exception_ptr failure) mutable {
        TimingMark::log("RecorderViewModel: the take has stopped");
        if (!self) return;
        const bool current = generation == self->takeGeneration;
        if (failure || !take) {
            if (failure) FileLog::log("RecorderViewModel.stopRecording: failed: " + describeFailure(failure));
            // A missing package with no error is reported as a writer failure. The error phase is
            // set only when this take is still current.
            if (current) self->fail(failure ? failure : std::make_exception_ptr(RecordingError::writerFailed("no package")));
            if (done) done(std::nullopt);
            return;
        }
        emit self->recordingCompleted();
        // A prepared project is merged even when the generation is stale. mergeTake itself decides
        // whether the view model's state is updated.
        if (self->replacePreparation || self->appendTarget)
            self->mergeTake(*take, handle, generation, std::move(done));
        else if (current)
            self->finishOwnTake(*take, handle, std::move(done));
        else if (done)
            done(take);  // cancelled meanwhile: the take stays on disk, the newer state is left alone
    });
}

// The warning comes from the handle's last stop verdict. It is cleared when there is no verdict.
void RecorderViewModel::keepWarningOf(const SessionHandle& handle) {
    const std::optional<RecordingStopVerdict> verdict = handle.lastStopVerdict();
    warning = verdict ? std::optional<QString>(CaptureMessageText::stopWarning(*verdict)) : std::nullopt;
    if (warning) FileLog::log("RecorderViewModel.stopRecording: finished with warning: " + warning->toStdString());
}

// A take that was not merged becomes the last project as a standalone package.
void RecorderViewModel::finishOwnTake(const Path& take, const std::shared_ptr<SessionHandle>& handle, StopDone done) {
    appendTarget.reset();
    replacePreparation.reset();
    lastProject = take;
    failureKind.reset();
    keepWarningOf(*handle);
    paused = false;
    setPhase(RecorderPhase::idle());
    if (done) done(take);
}

void RecorderViewModel::mergeTake(const Path& take, const std::shared_ptr<SessionHandle>& handle, std::uint64_t generation,
                                  StopDone done) {
    QPointer<RecorderViewModel> self(this);
    // The preparation is copied now, so the completion reports on the merge that was actually run
    // even if replacePreparation changes.
    const std::optional<ReplaceTakePreparation> replacement = replacePreparation;
    const auto close = [self, take, handle, generation, replacement, done = std::move(done)](
                           std::optional<Path> merged, std::exception_ptr failure) mutable {
        // When the view model is gone, done still receives a path: the merged project, or else the
        // standalone take.
        if (!self) {
            if (done) done(merged ? merged : std::optional<Path>(take));
            return;
        }
        const bool current = generation == self->takeGeneration;
        // The standalone take is the fallback result, so a failed merge still hands back a usable
        // package.
        Path result = take;
        if (merged && !failure) {
            FileLog::log(std::string("RecorderViewModel.stopRecording: ") + (replacement ? "replacement" : "append") +
                         " succeeded target=" + merged->string());
            result = *merged;
            if (current) {
                self->appendTarget.reset();
                self->replacePreparation.reset();
                self->keepWarningOf(*handle);
            }
        } else {
            FileLog::log(std::string("RecorderViewModel.stopRecording: ") + (replacement ? "replacement" : "append") +
                         " failed, preserved standalone take: " + describeFailure(failure));
            if (current) {
                // After a failure, only the preparation that was used is cleared, and the warning
                // says the take was saved separately.
                if (replacement) {
                    self->replacePreparation.reset();
                    self->warning = localized("recording.replaceFailedSavedSeparately");
                } else {
                    self->appendTarget.reset();
                    self->warning = localized("recording.appendFailedSavedSeparately");
                }
            }
        }
        // Phase and last project change only when this take is still current.
        if (current) {
            self->lastProject = result;
            self->failureKind.reset();
            self->paused = false;
            self->setPhase(RecorderPhase::idle());
        } else {
            FileLog::log("RecorderViewModel.stopRecording: merge of an earlier take finished; the current take is left alone");
        }
        if (done) done(result);
    };
    if (replacement) {
        FileLog::log("RecorderViewModel.stopRecording: replacing source=" + take.string() +
                     " target=" + replacement->projectURL.string());
        // A video-only preparation uses replaceVideoOnly; otherwise replaceProject replaces the
        // source range in the project.
        const ReplaceProject& merge = replacement->videoOnly ? replaceVideoOnly : replaceProject;
        merge(take, replacement->projectURL, replacement->sourceRange, std::move(close));
    } else {
        // mergeTake is called only when replacePreparation or appendTarget is set. With no
        // replacement, appendTarget is therefore present here.
        const Path target = *appendTarget;
        FileLog::log("RecorderViewModel.stopRecording: appending source=" + take.string() + " target=" + target.string());
        appendProject(take, target, std::move(close));
    }
}

void RecorderViewModel::cancelRecording(Done done) {
    tearDownPickerAndTools();
    // The generation is advanced first. Any in-flight start or stop completion then sees that its
    // take is no longer current.
    ++takeGeneration;
    // With no session, a start in flight is marked for abort. The view returns to idle at once and
    // the prepared targets are dropped.
    if (!session) {
        if (startInFlight) abortRequested = true;
        cameraPreview = false;
        appendTarget.reset();
        replacePreparation.reset();
        announce();
        setPhase(RecorderPhase::idle());
        if (done) done();
        return;
    }
    const std::shared_ptr<SessionHandle> handle = releaseSession();
    QPointer<RecorderViewModel> self(this);
    // The generation is read after the increment. A later cancel or start advances it again, and
    // this completion then skips the state reset.
    const std::uint64_t generation = takeGeneration;
    // The completion holds the handle: it answers through itself, and a handle let go of here
    // would never answer (the phase would stay "recording").
    handle->cancel([self, handle, generation, done = std::move(done)] {
        if (self && generation == self->takeGeneration) {
            self->appendTarget.reset();
            self->replacePreparation.reset();
            self->failureKind.reset();
            self->warning.reset();
            self->paused = false;
            self->setPhase(RecorderPhase::idle());
        }
        if (done) done();
    });
}

void RecorderViewModel::restartRecording(Done done) {
    QPointer<RecorderViewModel> self(this);
    if (!session) {
        startRecording(std::move(done));
        return;
    }
    // The question promises that the recording so far is discarded: the running take is cancelled
    // (its package goes with it), and the new take records for the same prepared project, if any.
    const std::optional<ReplaceTakePreparation> request = replacePreparation;
    const std::optional<Path> target = appendTarget;
    cancelRecording([self, request, target, done = std::move(done)]() mutable {
        if (!self) return;
        self->replacePreparation = request;
        self->appendTarget = target;
        self->announce();
        // The new start runs only after the cancel has answered. cancelRecording sets the idle
        // phase only while its generation is current, so startRecording can refuse if another take
        // has begun meanwhile.
        self->startRecording(std::move(done));
    });
}

void RecorderViewModel::cancelAndShowLauncher() {
    QPointer<RecorderViewModel> self(this);
    cancelRecording([self] {
        // The launcher is shown only if the cancel left the view idle.
        if (self && self->isIdle()) emit self->launcherRequested();
    });
}

// The editor opens only when the stop produced a project, whether standalone or merged.
void RecorderViewModel::stopAndOpenEditor() {
    QPointer<RecorderViewModel> self(this);
    stopRecording([self](std::optional<Path> project) {
        if (self && project) self->openEditor(*project);
    });
}

// MARK: the replace-take's automatic stop

void RecorderViewModel::armReplacementAutoStopIfNeeded() {
    // Any earlier arming is cancelled before a new one starts.
    cancelReplacementAutoStop();
    if (!replacePreparation) return;
    autoStopArmed = true;
    // The take is allowed the length of the replaced range. For example, a range from 10 to 25
    // gives 15 seconds.
    replacementAutoStopStep(autoStopToken, replacePreparation->sourceRange.end - replacePreparation->sourceRange.start);
}

void RecorderViewModel::replacementAutoStopStep(std::uint64_t token, double length) {
    // A step from an earlier arming finds a different autoStopToken and does nothing.
    if (token != autoStopToken) return;
    // The remaining time is recomputed from the session's elapsed time on every step. With no
    // session, the whole length remains.
    const double remaining = length - (session ? session->elapsed() : 0);
    QPointer<RecorderViewModel> self(this);
    if (remaining <= 0) {
        autoStopArmed = false;
        stopAndOpenEditor();
        return;
    }
    // For example, a length of 15 with 14.98 elapsed leaves 0.02 remaining. The wait is raised to
    // 0.05.
    const double wait = std::max(remaining, minimumAutoStopWaitSeconds);
    // The wait is given in nanoseconds, so 0.05 seconds becomes 50,000,000. After each sleep the
    // step checks again rather than stopping blindly.
    replacementSleep(static_cast<std::uint64_t>(wait * 1e9), [self, token, length] {
        if (self) self->replacementAutoStopStep(token, length);
    });
}

}  // namespace brivel
