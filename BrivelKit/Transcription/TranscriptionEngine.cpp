#include "TranscriptionEngine.h"

namespace brivel {

SpeechEngineError::SpeechEngineError(Case kind, std::string engineText, const std::string& message)
    : std::runtime_error(message), kind(kind), engineText(std::move(engineText)) {}

SpeechEngineError SpeechEngineError::modelUnavailableBundled(const std::string& engineText) {
    return SpeechEngineError(Case::modelUnavailableBundled, engineText,
                             "Не удалось загрузить встроенную модель распознавания речи: " + engineText);
}

SpeechEngineError SpeechEngineError::modelUnavailableDownload(const std::string& engineText) {
    return SpeechEngineError(Case::modelUnavailableDownload, engineText,
                             "Не удалось загрузить модель распознавания речи (проверьте подключение к интернету при "
                             "первом запуске): " +
                                 engineText);
}

SpeechEngineError SpeechEngineError::emptyResult() {
    return SpeechEngineError(Case::emptyResult, "", "Распознавание речи не вернуло результат");
}

}  // namespace brivel
