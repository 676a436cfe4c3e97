#pragma once
// The capture engine's error. It carries no user-facing text of its own: the
// application turns each case into a localized text. Device messages name the device
// and what went wrong ("camera: no video frames"), writer messages are technical;
// both are in English, for the log.

#include "CaptureHealth.h"
#include "CaptureTarget.h"
#include "Foundation/FailureKind.h"

#include <exception>
#include <optional>
#include <string>

namespace brivel {

// A thrown failure as one log text: a RecordingError's description, another exception's
// what(), else "unknown error".
std::string describeFailure(const std::exception_ptr& failure);

class RecordingError : public std::exception {
public:
    enum class Case {
        permissionDenied = 1,  // payload: the permission's name, "screen" or "mic"
        deviceUnavailable,     // payload: "device: what went wrong", in English
        writerFailed,          // payload: a technical message
        captureTarget,         // payload: a CaptureTargetError
        diskSpace,             // payload: the refused CaptureDiskEstimate
    };

    static RecordingError permissionDenied(std::string permission);
    static RecordingError deviceUnavailable(std::string message);
    // `failure`: what the user is told; a full disk or a refused folder when the writer knows it.
    static RecordingError writerFailed(std::string message, FailureKind failure = FailureKind::writeFailed);
    static RecordingError captureTarget(CaptureTargetError error);
    static RecordingError diskSpace(CaptureDiskEstimate estimate);

    Case which() const { return kase; }
    // The text payload of permissionDenied, deviceUnavailable and writerFailed.
    const std::string& text() const { return message; }
    const std::optional<CaptureTargetError>& targetError() const { return target; }
    const std::optional<CaptureDiskEstimate>& diskEstimate() const { return disk; }
    // The kind the user is told: no permission, a device that failed, the writer's kind, a full disk.
    FailureKind failure() const;

    // "writerFailed(stop timeout)": the case name with its payload, for logs.
    std::string description() const;
    const char* what() const noexcept override { return describedAs.c_str(); }

    bool operator==(const RecordingError& other) const {
        return kase == other.kase && message == other.message && target == other.target && disk == other.disk;
    }

private:
    explicit RecordingError(Case kase) : kase(kase) {}
    void describe() { describedAs = description(); }

    Case kase;
    FailureKind writerKind = FailureKind::writeFailed;
    std::string message;
    std::optional<CaptureTargetError> target;
    std::optional<CaptureDiskEstimate> disk;
    std::string describedAs;
};

}  // namespace brivel
