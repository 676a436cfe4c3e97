#pragma once
// The speech engine over whisper.cpp: resolves the model (shipped or downloaded),
// loads it anew for every transcription, decodes the audio to 16 kHz mono and
// turns whisper's segments and token times into a cleaned transcript on
// audio-file time.

#include "ModelDownloader.h"
#include "ModelLocation.h"
#include "TranscriptionEngine.h"

#include "Foundation/IsoDate.h"

#include <memory>
#include <optional>

namespace brivel {

class SpeechEngineLive final : public TranscriptionEngine {
public:
    static constexpr const char* defaultModel = "base";
    static SpeechComputeOptions defaultComputeOptions() { return {}; }
    // $XDG_DATA_HOME/Brivel/Models (~/.local/share/Brivel/Models); the temporary folder without a home.
    static std::filesystem::path defaultModelFolder();
    // "share/brivel/Models" beside the executable's folder; absent when the application has no resources.
    static std::optional<std::filesystem::path> defaultBundledResourcesFolder();

    // `modelFile`, when given, is used as the shipped model in place of the resolved location.
    SpeechEngineLive(std::string model, std::filesystem::path modelFolder,
                     std::optional<std::filesystem::path> bundledResourcesFolder, SpeechComputeOptions computeOptions,
                     std::shared_ptr<const Clock> clock, std::shared_ptr<ModelDownloading> downloader,
                     std::optional<std::filesystem::path> modelFile = std::nullopt);

    const std::string& model() const { return modelName; }
    const std::filesystem::path& modelFolder() const { return downloadFolder; }
    const SpeechComputeOptions& computeOptions() const { return compute; }

    Transcript transcribe(const std::filesystem::path& audio, const std::string& locale, const Progress& progress,
                          std::stop_token stop = {}) override;

    // Loads the model as a transcription would, and drops it; failures are ignored.
    void prewarm();

    // Trimmed, lower-cased, the part before the first "-": "ru-RU" -> "ru"; none for
    // "auto", "system" or blank (the engine then detects the language).
    static std::optional<std::string> speechLanguageCode(const std::string& locale);

private:
    struct Pipeline;
    std::unique_ptr<Pipeline> loadPipeline(std::stop_token stop) const;

    std::string modelName;
    std::filesystem::path downloadFolder;
    std::optional<std::filesystem::path> bundledResourcesFolder;
    SpeechComputeOptions compute;
    std::shared_ptr<const Clock> clock;
    std::shared_ptr<ModelDownloading> downloader;
    std::optional<std::filesystem::path> modelFile;
};

}  // namespace brivel
