// What the recorder tells the user: the texts of a failed take and of the
// running take's health, and the low-disk stop its health can call for.
#include "RecorderViewModel.h"

#include "CaptureMessageText.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/AppCore/CaptureTargetErrorMessage.h"
#include "BrivelApp/AppCore/FailureMessage.h"

#include "EditModel/ProjectLimits.h"
#include "Foundation/FileLog.h"
#include "Recorder/CaptureTargetResolver.h"
#include "Recorder/RecordingError.h"

#include <QPointer>
#include <QTimer>

namespace brivel {

namespace {

// Each key is turned into a QString and passed through BrivelL10n::tr. The messages below only
// ever hand this helper fixed ASCII keys.
QString localized(const char* key) { return BrivelL10n::tr(QString::fromLatin1(key)); }
// This is the same lookup, but through BrivelL10n::format with a single argument filled into the
// text.
QString formatted(const char* key, const QString& argument) {
    return BrivelL10n::format(QString::fromLatin1(key), {argument});
}

}  // namespace

// The exception is rethrown so that its dynamic type can be matched. Only a RecordingError of case
// permissionDenied whose text is "screen" counts as a permission failure. Every other
// RecordingError, and every other thrown type, falls through to other.
RecordingErrorKind RecorderViewModel::errorKind(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const RecordingError& e) {
        if (e.which() == RecordingError::Case::permissionDenied && e.text() == "screen") return RecordingErrorKind::permission;
    } catch (...) {
    }
    return RecordingErrorKind::other;
}

// Catch clauses are tried in order, so CaptureTargetError is matched before RecordingError, and
// both before the generic std::exception. An error of an unrecognised kind still yields a text,
// through the startFailed key.
QString RecorderViewModel::errorMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CaptureTargetError& e) {
        return CaptureTargetErrorMessage::text(e);
    } catch (const RecordingError& e) {
        switch (e.which()) {
        case RecordingError::Case::permissionDenied:
            if (e.text() == "screen") return localized("recording.screenPermission");
            if (e.text() == "accessibility") return localized("recording.accessibilityPermission");
            // Permission failures for anything other than the screen or accessibility name the
            // device. The text "mic" is spelled out as "microphone" before
            // CaptureMessageText::deviceFailure sees it; any other text is passed unchanged.
            return formatted("recording.permissionFailed",
                             CaptureMessageText::deviceFailure(e.text() == "mic" ? "microphone" : e.text()));
        case RecordingError::Case::deviceUnavailable:
            return formatted("recording.deviceUnavailable", CaptureMessageText::deviceFailure(e.text()));
        case RecordingError::Case::writerFailed: return formatted("recording.failed", FailureMessage::reason(e));
        case RecordingError::Case::captureTarget:
            // A captureTarget case without an attached target error breaks out of the switch. It
            // then gets the generic start-failed text below.
            if (e.targetError()) return CaptureTargetErrorMessage::text(*e.targetError());
            break;
        case RecordingError::Case::diskSpace: return localized("recording.insufficientDisk");
        }
        // This is reached by a RecordingError case the switch does not return for.
        return formatted("recording.startFailed", FailureMessage::reason(e));
    } catch (const std::exception& e) {
        return formatted("recording.startFailed", FailureMessage::reason(e));
    } catch (...) {
        // Thrown values that are not std::exception carry no reason of their own, so a fixed
        // unexpected reason is used.
        return formatted("recording.startFailed", FailureMessage::reason(FailureKind::unexpected));
    }
}

// MARK: health

void RecorderViewModel::healthSnapshot(const std::weak_ptr<SessionHandle>& reporter, const CaptureHealthSnapshot& snapshot) {
    // The snapshot is stored and announced before any check. A report from a handle that is no
    // longer the session still updates the shown health.
    health = snapshot;
    announce();
    const std::shared_ptr<SessionHandle> handle = reporter.lock();
    // The automatic stop is considered only for the live session's own reports. It is skipped once
    // one is already pending.
    if (!handle || handle != session || autoStopInProgress) return;
    // A take stops by itself, once, when the disk runs low or it reaches the longest
    // recording the application works on; it is saved and opens in the editor.
    QString warningKey;
    // The disk check comes first, so a take that is both low on disk and over the length limit is
    // reported as low disk.
    if (snapshot.disk.status == CaptureDiskStatus::warning || snapshot.disk.status == CaptureDiskStatus::critical) {
        FileLog::log("RecorderViewModel: low disk detected during recording; stopping safely");
        warningKey = BrivelL10n::key("recording.lowDiskAutoStopped");
    } else if (handle->elapsed() >= ProjectLimits::maximumDurationSeconds) {
        FileLog::log("RecorderViewModel: the recording reached its longest length; stopping");
        warningKey = BrivelL10n::key("recording.lengthLimitAutoStopped");
    }
    // Neither condition holds, so the take keeps recording.
    if (warningKey.isEmpty()) return;
    // The flag is set before the deferred stop runs, so snapshots arriving in between do not queue
    // a second stop. startRecording and releaseSession clear it again.
    autoStopInProgress = true;
    QPointer<RecorderViewModel> self(this);
    const std::weak_ptr<SessionHandle> weakHandle = handle;
    // With a zero delay and this object as context, the stop runs from the event loop after this
    // handler has returned. It is dropped if the view model is destroyed first.
    QTimer::singleShot(0, this, [self, weakHandle, warningKey] {
        const std::shared_ptr<SessionHandle> still = weakHandle.lock();
        // The take may have been stopped, cancelled or replaced before the deferred call ran. In
        // that case nothing is stopped.
        if (!self || !still || still != self->session) return;
        // The warning and the editor follow only a stop that produced a project. A failed stop
        // leaves the error phase set by stopRecording.
        self->stopRecording([self, warningKey](std::optional<Path> project) {
            if (!self || !project) return;
            self->warning = BrivelL10n::tr(warningKey);
            self->announce();
            self->openEditor(*project);
        });
    });
}

std::optional<QString> RecorderViewModel::activeCaptureHealthMessage() const {
    // No message is shown while paused, before any snapshot, or when the snapshot lists no issues.
    if (paused || !health || health->issues.empty()) return std::nullopt;
    // Only the first listed issue is described.
    const CaptureHealthIssue& issue = health->issues.front();
    QString track;
    // The track name stays empty when the issue names no track. The track messages are then
    // formatted with an empty argument.
    if (issue.track) track = localized(("capture.health.track." + std::string(rawValue(*issue.track))).c_str());
    const std::string& key = issue.localizationKey;
    if (key == "capture.disk.critical") return localized("capture.health.disk.critical");
    if (key == "capture.disk.warning") return localized("capture.health.disk.warning");
    if (key == "capture.track.stale") return formatted("capture.health.track.stale", track);
    if (key == "capture.track.disconnected") return formatted("capture.health.track.disconnected", track);
    if (key == "capture.track.failed") return formatted("capture.health.track.failed", track);
    // Both drop severities share one message.
    if (key == "capture.track.drops.critical" || key == "capture.track.drops.degraded")
        return formatted("capture.health.track.drops", track);
    // Any key not matched above gets the generic health warning.
    return localized("capture.health.warning");
}

}  // namespace brivel
