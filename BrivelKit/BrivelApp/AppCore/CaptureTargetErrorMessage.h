#pragma once
// The localized text of a capture-target error. The error's payload (coordinates, display numbers,
// the system's message) never appears in it.

#include "Recorder/CaptureTarget.h"

#include <QString>

#include <optional>

namespace brivel {

struct CaptureTargetErrorMessage {
    // The key of the text: "recording.captureTarget.<reason>".
    static QString key(const CaptureTargetError& error);
    // In the interface language, or in `locale` ("en", "ru") when given.
    static QString text(const CaptureTargetError& error, const std::optional<QString>& locale = std::nullopt);
};

}  // namespace brivel
