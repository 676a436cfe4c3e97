#pragma once
// Where the speech model comes from: a model file shipped in the application's
// resources, or the download folder (fetched there when missing).

#include <filesystem>
#include <optional>
#include <string>

namespace brivel {

// The compute choices a caller may offer, with their stored texts. On this
// platform they choose how many CPU threads recognition uses.
enum class ComputeUnitsOption { cpuOnly, cpuAndGPU, cpuAndNeuralEngine, all };

struct ComputeUnits {
    static constexpr ComputeUnitsOption allCases[] = {ComputeUnitsOption::cpuOnly, ComputeUnitsOption::cpuAndGPU,
                                                      ComputeUnitsOption::cpuAndNeuralEngine, ComputeUnitsOption::all};
    static std::string rawValue(ComputeUnitsOption option);
    static std::optional<ComputeUnitsOption> fromRawValue(const std::string& text);
    // cpuOnly runs on one thread, out of the way of everything else; cpuAndGPU and
    // cpuAndNeuralEngine take half of the cores; all takes every core. Never more than 8:
    // further threads stop paying off in the decoder.
    static int threads(ComputeUnitsOption option, unsigned hardwareThreads);
};

// The compute choice of the three model stages: mel spectrogram, audio encoder, text decoder.
struct SpeechComputeOptions {
    ComputeUnitsOption spectrogramUnits = ComputeUnitsOption::cpuAndGPU;
    ComputeUnitsOption encoderUnits = ComputeUnitsOption::cpuAndGPU;
    ComputeUnitsOption decoderUnits = ComputeUnitsOption::cpuAndGPU;

    bool operator==(const SpeechComputeOptions&) const = default;
};

struct ModelLocation {
    enum class Kind { bundled, download };
    Kind kind = Kind::download;
    // bundled: the model file; download: the base folder of the download store.
    std::filesystem::path path;

    static ModelLocation bundled(std::filesystem::path modelFile) { return {Kind::bundled, std::move(modelFile)}; }
    static ModelLocation download(std::filesystem::path base) { return {Kind::download, std::move(base)}; }

    bool operator==(const ModelLocation&) const = default;
};

struct ModelLocationResolver {
    // The file a model name is stored in: "base" -> "ggml-base.bin".
    static std::string modelFileName(const std::string& model);
    // bundled(<bundledFolder>/ggml-<model>.bin) when that is an existing regular file,
    // download(downloadBase) otherwise (also without a bundled folder). Contents are not inspected.
    static ModelLocation resolve(const std::optional<std::filesystem::path>& bundledFolder, const std::string& model,
                                 const std::filesystem::path& downloadBase);
};

}  // namespace brivel
