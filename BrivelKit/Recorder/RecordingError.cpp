/*
 * Builds each RecordingError through a factory that fills only its case's payload and then caches
 * the description, so what() returns a pointer into a string the error itself owns. failure() maps
 * each case to what the user is told, description() gives the log text, and describeFailure turns
 * any thrown exception into one line.
 */
#include "RecordingError.h"

#include "Foundation/NumberFormat.h"

namespace brivel {

RecordingError RecordingError::permissionDenied(std::string permission) {
    RecordingError e(Case::permissionDenied);
    e.message = std::move(permission);
    // Must run after the payload is set, because describe() reads it to build the text what()
    // returns.
    e.describe();
    return e;
}

RecordingError RecordingError::deviceUnavailable(std::string text) {
    RecordingError e(Case::deviceUnavailable);
    e.message = std::move(text);
    e.describe();
    return e;
}

RecordingError RecordingError::writerFailed(std::string text, FailureKind failure) {
    RecordingError e(Case::writerFailed);
    e.message = std::move(text);
    // Only writerFailed stores a kind of its own, and failure() reads writerKind for this case
    // alone.
    e.writerKind = failure;
    e.describe();
    return e;
}

RecordingError RecordingError::captureTarget(CaptureTargetError error) {
    RecordingError e(Case::captureTarget);
    e.target = std::move(error);
    e.describe();
    return e;
}

RecordingError RecordingError::diskSpace(CaptureDiskEstimate estimate) {
    RecordingError e(Case::diskSpace);
    e.disk = std::move(estimate);
    e.describe();
    return e;
}

FailureKind RecordingError::failure() const {
    switch (kase) {
    case Case::permissionDenied: return FailureKind::noPermission;
    case Case::deviceUnavailable:
    case Case::captureTarget: return FailureKind::deviceFailed;
    case Case::writerFailed: return writerKind;
    case Case::diskSpace: return FailureKind::diskFull;
    }
    // Reached only when kase holds a value outside the listed cases.
    return FailureKind::unexpected;
}

std::string RecordingError::description() const {
    switch (kase) {
    case Case::permissionDenied: return "permissionDenied(" + message + ")";
    case Case::deviceUnavailable: return "deviceUnavailable(" + message + ")";
    case Case::writerFailed: return "writerFailed(" + message + ")";
    case Case::captureTarget: return "captureTarget(" + (target ? target->diagnosticDescription() : std::string()) + ")";
    case Case::diskSpace: {
        std::string text = "diskSpace(status=";
        // Without an estimate the text is just "diskSpace(status=)".
        if (disk) {
            text += rawValue(disk->status);
            // An absent free-byte count or remaining time is written as "nil".
            text += ", freeBytes=" + (disk->freeBytes ? std::to_string(*disk->freeBytes) : std::string("nil"));
            text += ", secondsRemaining=" +
                    (disk->estimatedSecondsRemaining ? NumberFormat::fixed(*disk->estimatedSecondsRemaining, 1)
                                                     : std::string("nil"));
        }
        return text + ")";
    }
    }
    return {};
}

std::string describeFailure(const std::exception_ptr& failure) {
    try {
        // RecordingError is caught before std::exception because it derives from it, and the first
        // matching handler wins.
        std::rethrow_exception(failure);
    } catch (const RecordingError& e) {
        return e.description();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

}  // namespace brivel
