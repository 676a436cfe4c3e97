/*
 * Maps compute-unit options to and from stored text and to a thread count, and chooses between a
 * bundled model file and the download folder.
 */
#include "ModelLocation.h"

#include <algorithm>

namespace brivel {

std::string ComputeUnits::rawValue(ComputeUnitsOption option) {
    switch (option) {
        case ComputeUnitsOption::cpuOnly: return "cpuOnly";
        case ComputeUnitsOption::cpuAndGPU: return "cpuAndGPU";
        case ComputeUnitsOption::cpuAndNeuralEngine: return "cpuAndNeuralEngine";
        case ComputeUnitsOption::all: return "all";
    }
    return {};
}

std::optional<ComputeUnitsOption> ComputeUnits::fromRawValue(const std::string& text) {
    // Inverse of rawValue; any other text gives nullopt.
    for (ComputeUnitsOption option : allCases)
        if (rawValue(option) == text) return option;
    return std::nullopt;
}

int ComputeUnits::threads(ComputeUnitsOption option, unsigned hardwareThreads) {
    // An unknown count of 0 counts as 1 core. With 12 hardware threads: 8 for all, 4 for CPU and
    // GPU or Neural Engine, 1 for CPU only; with 1 thread the halved options still get 1.
    const int cores = std::clamp(static_cast<int>(hardwareThreads), 1, 8);
    switch (option) {
        case ComputeUnitsOption::cpuOnly: return 1;
        case ComputeUnitsOption::cpuAndGPU:
        case ComputeUnitsOption::cpuAndNeuralEngine: return std::max(1, cores / 2);
        case ComputeUnitsOption::all: return cores;
    }
    return 1;
}

std::string ModelLocationResolver::modelFileName(const std::string& model) {
    // Model "base" gives "ggml-base.bin".
    return "ggml-" + model + ".bin";
}

ModelLocation ModelLocationResolver::resolve(const std::optional<std::filesystem::path>& bundledFolder,
                                             const std::string& model, const std::filesystem::path& downloadBase) {
    if (!bundledFolder) return ModelLocation::download(downloadBase);
    const std::filesystem::path file = *bundledFolder / modelFileName(model);
    std::error_code ec;
    // A file check that fails with an error counts as absent, so the download location is chosen.
    if (std::filesystem::is_regular_file(file, ec)) return ModelLocation::bundled(file);
    return ModelLocation::download(downloadBase);
}

}  // namespace brivel
