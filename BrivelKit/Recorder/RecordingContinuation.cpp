/*
 * Builds the path a restarted stream records into: a sibling file whose stem gains "-continued-"
 * and the attempt number.
 */
#include "RecordingContinuation.h"

namespace brivel {

std::filesystem::path RecordingContinuation::continuationURL(const std::filesystem::path& file, int attempt) {
    const std::string extension = file.extension().string();
    std::string name = file.stem().string() + "-continued-" + std::to_string(attempt < 1 ? 1 : attempt);
    // Skips an empty or lone-dot extension.
    if (extension.size() > 1) name += extension;
    return file.parent_path() / name;
}

}  // namespace brivel
