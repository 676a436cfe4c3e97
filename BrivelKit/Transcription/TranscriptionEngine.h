#pragma once
// The seam between the application and on-device speech recognition.

#include "EditModel/Transcript.h"
#include "Foundation/FailureKind.h"

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <stop_token>
#include <string>

namespace brivel {

// The adapter's own failures: the case, the kind of failure the user is told, and a text for the log.
class SpeechEngineError : public std::runtime_error {
public:
    enum class Case { modelUnavailableBundled = 1, modelUnavailableDownload, emptyResult };

    // `engineText` is for the log; `failure` is what the user is told.
    static SpeechEngineError modelUnavailableBundled(const std::string& engineText, FailureKind failure);
    static SpeechEngineError modelUnavailableDownload(const std::string& engineText, FailureKind failure);
    static SpeechEngineError emptyResult();

    Case errorCase() const { return kind; }
    FailureKind failure() const { return failureKind; }
    const std::string& payload() const { return engineText; }

private:
    SpeechEngineError(Case kind, FailureKind failure, std::string engineText, const std::string& message);
    Case kind;
    FailureKind failureKind;
    std::string engineText;
};

// A failure of recognition itself (an unreadable audio file, the engine refusing
// the input), passed on with the engine's text.
class SpeechRecognitionFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The calling task was cancelled; callers treat it as a return to idle.
class TranscriptionCancelled : public std::runtime_error {
public:
    TranscriptionCancelled() : std::runtime_error("transcription cancelled") {}
};

class TranscriptionEngine {
public:
    // Called on the transcribing thread with 0.05, 0.4, 0.9 and 1.0.
    using Progress = std::function<void(double)>;

    virtual ~TranscriptionEngine() = default;

    // Transcribes an audio file into a transcript on microphone-file time (timebase absent).
    // `locale` names the language ("ru-RU", "en") or is "auto", "system" or empty for detection.
    // Throws SpeechEngineError, SpeechRecognitionFailure or TranscriptionCancelled; runs on the
    // caller's thread (callers run it off the interface thread).
    virtual Transcript transcribe(const std::filesystem::path& audio, const std::string& locale, const Progress& progress,
                                  std::stop_token stop = {}) = 0;
};

}  // namespace brivel
