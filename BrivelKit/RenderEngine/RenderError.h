#pragma once
// Why a render failed. Cancellation is not a failure: it is RenderCancelled.

#include <stdexcept>
#include <string>

namespace brivel {

class RenderError : public std::runtime_error {
public:
    enum class Kind { writerFailed = 1 };

    static RenderError writerFailed(std::string message) { return RenderError(Kind::writerFailed, std::move(message)); }

    Kind kind() const { return errorKind; }
    const std::string& message() const { return text; }

    bool operator==(const RenderError& other) const { return errorKind == other.errorKind && text == other.text; }

private:
    RenderError(Kind kind, std::string message) : std::runtime_error(message), errorKind(kind), text(std::move(message)) {}
    Kind errorKind;
    std::string text;
};

// The render was stopped because its caller asked it to.
class RenderCancelled : public std::runtime_error {
public:
    RenderCancelled() : std::runtime_error("render cancelled") {}
};

}  // namespace brivel
