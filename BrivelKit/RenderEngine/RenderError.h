#pragma once
// Why a render failed: the kind the user is told and a technical message for the log.
// Cancellation is not a failure: it is RenderCancelled.

#include "Foundation/FailureKind.h"

#include <stdexcept>
#include <string>

namespace brivel {

class RenderError : public std::runtime_error {
public:
    enum class Kind { writerFailed = 1 };

    // A failure of the given kind.
    static RenderError failed(FailureKind failure, std::string message) {
        return RenderError(Kind::writerFailed, failure, std::move(message));
    }
    // The output could not be written, for no better known reason.
    static RenderError writerFailed(std::string message) {
        return RenderError(Kind::writerFailed, FailureKind::writeFailed, std::move(message));
    }
    // FFmpeg's error code `code` (negative) told apart by kind, `otherwise` when it is of none.
    static RenderError ffmpeg(int code, FailureKind otherwise, std::string message) {
        return failed(FailureKinds::ofFfmpeg(code, otherwise), std::move(message));
    }

    Kind kind() const { return errorKind; }
    FailureKind failure() const { return failureKind; }
    const std::string& message() const { return text; }

    bool operator==(const RenderError& other) const {
        return errorKind == other.errorKind && failureKind == other.failureKind && text == other.text;
    }

private:
    RenderError(Kind kind, FailureKind failure, std::string message)
        : std::runtime_error(message), errorKind(kind), failureKind(failure), text(std::move(message)) {}
    Kind errorKind;
    FailureKind failureKind;
    std::string text;
};

// The render was stopped because its caller asked it to.
class RenderCancelled : public std::runtime_error {
public:
    RenderCancelled() : std::runtime_error("render cancelled") {}
};

}  // namespace brivel
