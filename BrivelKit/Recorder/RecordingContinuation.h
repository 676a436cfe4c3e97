#pragma once

#include <filesystem>

namespace brivel {

// The file a restarted stream records into.
struct RecordingContinuation {
    // "screen.mp4", 2 -> "screen-continued-2.mp4" in the same folder; attempts below 1 count as 1.
    static std::filesystem::path continuationURL(const std::filesystem::path& file, int attempt);
};

}  // namespace brivel
