#pragma once
// Free space of the recordings volume, and the preflight that refuses a take
// whose expected recording would not fit.

#include "CaptureHealth.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace brivel {

struct CaptureDiskSafety {
    using AvailableBytes = std::function<std::optional<std::int64_t>(const std::filesystem::path&)>;

    // Bytes an unprivileged writer may still use on the volume that holds `path`;
    // a path that does not exist yet is measured on its nearest existing ancestor.
    // Absent when the volume cannot be read.
    static std::optional<std::int64_t> availableImportantUsageBytes(const std::filesystem::path& path);

    // The disk estimate for recording `tracks` into `destination`. Unreadable free
    // space passes with an "unknown" estimate; a "warning" or "critical" estimate
    // throws RecordingError::diskSpace carrying it.
    static CaptureDiskEstimate preflight(const std::filesystem::path& destination,
                                         const std::vector<CaptureTrack>& tracks, const CaptureHealthPolicy& policy,
                                         const AvailableBytes& availableBytes = availableImportantUsageBytes);
};

}  // namespace brivel
