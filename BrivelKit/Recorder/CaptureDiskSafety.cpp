/*
 * Measures free space with statvfs on the nearest existing ancestor of a path, and decides whether
 * a take may start by running one health tick over that figure. preflight gets its byte count
 * through the injected function, feeds it to a new CaptureHealthMonitor whose clock always reads
 * 0, and throws when the estimate comes back as anything but healthy.
 */
#include "CaptureDiskSafety.h"

#include "CaptureHealthMonitor.h"
#include "RecordingError.h"

#include <sys/statvfs.h>

namespace brivel {

std::optional<std::int64_t> CaptureDiskSafety::availableImportantUsageBytes(const std::filesystem::path& path) {
    std::filesystem::path probe = path.empty() ? std::filesystem::path("/") : path;
    std::error_code error;
    // Climbs parent by parent until a path exists, or the root is reached, or parent_path stops
    // shortening it; for example, "/vol/takes/new/a.mp4" with only "/vol/takes" present is
    // measured on "/vol/takes".
    while (!std::filesystem::exists(probe, error) && probe != probe.root_path() && probe.has_parent_path()) {
        const auto parent = probe.parent_path();
        if (parent == probe) break;
        probe = parent;
    }
    struct statvfs info {};
    if (::statvfs(probe.c_str(), &info) != 0) return std::nullopt;
    // Takes the smaller of the two free counts, so the result never exceeds what the volume
    // reports free for either kind of writer; f_frsize turns blocks into bytes.
    const unsigned long long blocks = info.f_bavail < info.f_bfree ? info.f_bavail : info.f_bfree;
    const unsigned long long bytes = blocks * static_cast<unsigned long long>(info.f_frsize);
    if (bytes > static_cast<unsigned long long>(INT64_MAX)) return INT64_MAX;
    return static_cast<std::int64_t>(bytes);
}

CaptureDiskEstimate CaptureDiskSafety::preflight(const std::filesystem::path& destination,
                                                 const std::vector<CaptureTrack>& tracks,
                                                 const CaptureHealthPolicy& policy,
                                                 const AvailableBytes& availableBytes) {
    const std::optional<std::int64_t> free = availableBytes(destination);
    if (!free) return CaptureDiskEstimate{};  // unknown: a take whose free space cannot be read is not refused
    CaptureHealthMonitor monitor(tracks, policy, [] { return 0.0; });
    monitor.updateFreeBytes(free);
    const CaptureDiskEstimate estimate = monitor.tick(0).disk;
    if (estimate.status != CaptureDiskStatus::healthy) throw RecordingError::diskSpace(estimate);
    return estimate;
}

}  // namespace brivel
