/*
 * Builds the three kinds of SpeechEngineError. Each factory sets the case, the failure kind shown
 * to the user and the engine text kept for the log, and it builds the exception message by
 * appending that text to a fixed sentence.
 */
#include "TranscriptionEngine.h"

namespace brivel {

SpeechEngineError::SpeechEngineError(Case kind, FailureKind failure, std::string engineText, const std::string& message)
    : std::runtime_error(message), kind(kind), failureKind(failure), engineText(std::move(engineText)) {}

SpeechEngineError SpeechEngineError::modelUnavailableBundled(const std::string& engineText, FailureKind failure) {
    return SpeechEngineError(Case::modelUnavailableBundled, failure, engineText,
                             "Could not load the built-in speech recognition model: " + engineText);
}

SpeechEngineError SpeechEngineError::modelUnavailableDownload(const std::string& engineText, FailureKind failure) {
    return SpeechEngineError(Case::modelUnavailableDownload, failure, engineText,
                             "Could not load the speech recognition model (check the internet connection on first "
                             "use): " +
                                 engineText);
}

// An empty result carries no engine text and is reported as FailureKind::unexpected.
SpeechEngineError SpeechEngineError::emptyResult() {
    return SpeechEngineError(Case::emptyResult, FailureKind::unexpected, "", "Speech recognition returned no result");
}

}  // namespace brivel
