#pragma once
// The capture engine's error. It carries no user-facing text of its own: the
// application turns each case into a localized text. Device messages are final
// Russian texts, writer messages are technical.

#include "CaptureHealth.h"
#include "CaptureTarget.h"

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
        deviceUnavailable,     // payload: a Russian user message naming the device
        writerFailed,          // payload: a technical message
        captureTarget,         // payload: a CaptureTargetError
        diskSpace,             // payload: the refused CaptureDiskEstimate
    };

    static RecordingError permissionDenied(std::string permission);
    static RecordingError deviceUnavailable(std::string message);
    static RecordingError writerFailed(std::string message);
    static RecordingError captureTarget(CaptureTargetError error);
    static RecordingError diskSpace(CaptureDiskEstimate estimate);

    Case which() const { return kase; }
    // The text payload of permissionDenied, deviceUnavailable and writerFailed.
    const std::string& text() const { return message; }
    const std::optional<CaptureTargetError>& targetError() const { return target; }
    const std::optional<CaptureDiskEstimate>& diskEstimate() const { return disk; }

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
    std::string message;
    std::optional<CaptureTargetError> target;
    std::optional<CaptureDiskEstimate> disk;
    std::string describedAs;
};

}  // namespace brivel
