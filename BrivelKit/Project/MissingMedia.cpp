/*
 * Walks every sealed chunk of every media track in the manifest and collects the session range of
 * each chunk whose file is unusable. A file is unusable when it does not resolve inside the
 * package, is not a regular file, or is empty. The ranges are then sorted by start and merged into
 * time-ordered parts. Only file status is read.
 */
#include "MissingMedia.h"

#include "EditModel/PackagePath.h"

#include <algorithm>

namespace brivel {

namespace {

// Chunks end and the next begins within a frame or so; closer than this they count as one part.
constexpr double touching = 0.05;

// A name that fails to resolve, and any error from the status or size queries, counts as missing
// media.
bool hasMedia(const std::filesystem::path& package, const std::string& relativePath) {
    const std::optional<std::filesystem::path> file = PackagePath::resolve(package, relativePath);
    if (!file) return false;
    std::error_code error;
    if (!std::filesystem::is_regular_file(*file, error)) return false;
    const auto size = std::filesystem::file_size(*file, error);
    return !error && size > 0;
}

}  // namespace

std::vector<TimeRange> MissingMedia::parts(const std::filesystem::path& package, const ProjectManifest& manifest) {
    std::vector<TimeRange> gone;
    for (const MediaTrackDescriptor& track : manifest.mediaTracks.value_or(std::vector<MediaTrackDescriptor>{})) {
        for (const MediaChunkDescriptor& chunk : track.chunks) {
            if (chunk.state != MediaChunkState::sealed) continue;
            const double end = chunk.effectiveEnd();
            // Chunks whose end is not after their start (a zero-length chunk from 3 to 3, or a NaN
            // bound) are skipped before the file is checked.
            if (!(chunk.sessionStart < end) || hasMedia(package, chunk.relativePath)) continue;
            gone.push_back({chunk.sessionStart, end});
        }
    }
    std::sort(gone.begin(), gone.end(), [](const TimeRange& a, const TimeRange& b) { return a.start < b.start; });
    std::vector<TimeRange> merged;
    for (const TimeRange& part : gone) {
        // Parts closer than the touching gap join: [0,10] followed by [10.03,20] becomes [0,20],
        // while a start of 10.06 stays separate. The max keeps the end of a part that already
        // reaches past a later, shorter one.
        if (!merged.empty() && part.start <= merged.back().end + touching)
            merged.back().end = std::max(merged.back().end, part.end);
        else
            merged.push_back(part);
    }
    return merged;
}

}  // namespace brivel
