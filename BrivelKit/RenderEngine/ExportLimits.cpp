/*
 * Validates an export before any work starts. refusal checks the edit's segments, privacy region
 * count, edited and recorded durations, track lead-ins, frame rate and frame size against
 * ProjectLimits. outputRefusal checks the destination path, and withinRecording trims segments to
 * the recorded media. frameSizeRefusal weighs the output and recorded pixel counts against free
 * memory, which availableMemory reads from /proc/meminfo. Each refusal returns a readable reason,
 * or no value when the input passes.
 */
#include "RenderEngine/ExportLimits.h"

#include "EditModel/ProjectLimits.h"
#include "EditModel/Timeline.h"
#include "RenderEngine/RenderPlan.h"

#include <cmath>
#include <cstdio>
#include <fstream>

namespace brivel {

namespace {

// std::isfinite turns away NaN and infinities, and std::abs bounds negative values such as
// lead-ins as tightly as positive ones.
bool withinDuration(double seconds, double limit = ProjectLimits::maximumDurationSeconds) {
    return std::isfinite(seconds) && std::abs(seconds) <= limit;
}

// Truncates toward zero, so 5400 s gives "1" and 7200.5 s gives "2".
std::string hoursOf(double seconds) { return std::to_string(static_cast<int>(seconds / 3600)); }

}  // namespace

std::optional<std::string> ExportLimits::refusal(const EditState& state, const ProjectManifest& manifest) {
    if (state.segments.empty()) return "the edit has no segments to export";
    for (const EditSegment& segment : state.segments) {
        if (!std::isfinite(segment.start) || !std::isfinite(segment.end))
            return "segment " + segment.id + " has no finite start and end";
        // A segment whose end equals its start passes here; an edit made only of such segments is
        // caught by the edited-duration test below.
        if (segment.end < segment.start) return "segment " + segment.id + " ends before it starts";
    }
    if (state.privacyRegions && state.privacyRegions->size() > std::size_t(ProjectLimits::maximumPrivacyRegions))
        return "the edit holds " + std::to_string(state.privacyRegions->size()) + " privacy regions, more than " +
               std::to_string(ProjectLimits::maximumPrivacyRegions);
    const double edited = Timeline::editedDuration(state.segments);
    // The test is negated so that a NaN duration is refused too; the same holds for the two tests
    // that follow.
    if (!(edited > 0)) return "the edit has nothing to export";
    const std::string hours = hoursOf(ProjectLimits::maximumDurationSeconds);
    if (!(edited <= ProjectLimits::maximumDurationSeconds)) return "the edit is longer than " + hours + " hours";
    // The recording may be longer than what is exported of it.
    if (!(manifest.durationSeconds >= 0) || !withinDuration(manifest.durationSeconds, ProjectLimits::maximumRecordingSeconds))
        return "the recording's duration is not between 0 and " + hoursOf(ProjectLimits::maximumRecordingSeconds) +
               " hours";

    const TrackLeadIns leadIns = TrackLeadIns::fromManifest(manifest);
    if (!withinDuration(leadIns.screen) || !withinDuration(leadIns.camera) || !withinDuration(leadIns.mic))
        return "the recording's track start times lie more than " + hours + " hours apart";

    if (manifest.fps < 1 || manifest.fps > ProjectLimits::maximumFrameRate)
        return "the frame rate " + std::to_string(manifest.fps) + " is not between 1 and " +
               std::to_string(ProjectLimits::maximumFrameRate);
    const auto sideOk = [](std::int64_t side) { return side >= 2 && side <= ProjectLimits::maximumFrameSide; };
    if (!sideOk(manifest.width) || !sideOk(manifest.height))
        return "the frame size " + std::to_string(manifest.width) + "x" + std::to_string(manifest.height) +
               " is not between 2 and " + std::to_string(ProjectLimits::maximumFrameSide) + " pixels a side";
    return std::nullopt;
}

std::optional<std::string> ExportLimits::outputRefusal(const std::filesystem::path& project,
                                                       const std::filesystem::path& output) {
    namespace fs = std::filesystem;
    // The file is written beside its destination at the end: a folder that is not
    // there fails now, not after the rendering.
    const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
    std::error_code error;
    // Errors are swallowed into the error code, so a folder that cannot be examined counts as
    // missing.
    if (!fs::is_directory(folder, error)) return "the folder " + folder.string() + " does not exist";
    if (fs::is_directory(output, error)) return output.string() + " is a folder";
    // Where the file would land, links followed: never among the package's own files.
    std::error_code packageError, folderError;
    // weakly_canonical follows links through the part of each path that exists, so a link into the
    // package is caught. If either path cannot be resolved, the package check is skipped.
    const fs::path package = fs::weakly_canonical(project, packageError);
    const fs::path landing = fs::weakly_canonical(folder, folderError) / output.filename();
    if (!packageError && !folderError) {
        const fs::path inside = landing.lexically_relative(package);
        // With package /a/p, a landing of /a/p/out.mp4 gives "out.mp4" and is refused, while
        // /a/out.mp4 gives "../out.mp4" and passes. A landing equal to the package gives "." and
        // is refused as well.
        if (!inside.empty() && *inside.begin() != "..")
            return output.string() + " lies inside the project's package";
    }
    return std::nullopt;
}

std::vector<EditSegment> ExportLimits::withinRecording(const std::vector<EditSegment>& segments, double recordedEnd) {
    const double limit = recordedEnd + recordedEndSlack;
    std::vector<EditSegment> kept;
    kept.reserve(segments.size());
    for (const EditSegment& segment : segments) {
        // With recordedEnd 10, a segment 5–10.2 is kept whole because it is within the slack. A
        // segment 5–12 is cut to 5–10, and 11–12 is dropped. A NaN end fails the comparison and is
        // kept unchanged.
        if (!(segment.end > limit)) {
            kept.push_back(segment);
        } else if (segment.start < recordedEnd) {
            EditSegment cut = segment;
            cut.end = recordedEnd;
            kept.push_back(std::move(cut));
        }
    }
    return kept;
}

std::optional<std::string> ExportLimits::frameSizeRefusal(std::int64_t width, std::int64_t height,
                                                          std::optional<PictureSize> largestRecorded,
                                                          std::uint64_t availableBytes) {
    const std::int64_t area = width * height;  // both within maximumFrameSide: no overflow
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    // The upscale limit applies only above the 3840x2160 area. For example, a 7680x4320 output
    // (33,177,600 pixels) over 1280x720 recordings (16 × 921,600 = 14,745,600) is refused.
    if (largestRecorded && area > 3840 * 2160 &&
        area > maximumUpscaleArea * largestRecorded->width * largestRecorded->height)
        return "the frame size " + size + " is far larger than the recorded pictures (" +
               std::to_string(largestRecorded->width) + "x" + std::to_string(largestRecorded->height) + ")";
    // A 3840x2160 output needs 8,294,400 × 200 = 1,658,880,000 bytes. Recordings of 1920x1080 add
    // 2,073,600 × 40 = 82,944,000 bytes.
    std::uint64_t needed = static_cast<std::uint64_t>(area) * workingBytesPerPixel;
    std::string from;
    if (largestRecorded && largestRecorded->width > 0 && largestRecorded->height > 0) {
        // Sides are those a stream header gives: each fits in an int, so their product does not overflow.
        needed += static_cast<std::uint64_t>(largestRecorded->width * largestRecorded->height) *
                  workingBytesPerRecordedPixel;
        from = " from pictures of " + std::to_string(largestRecorded->width) + "x" +
               std::to_string(largestRecorded->height);
    }
    if (needed > availableBytes) {
        // Integer division rounds down to whole megabytes.
        const auto megabytes = [](std::uint64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MB"; };
        return "rendering frames of " + size + from + " needs about " + megabytes(needed) + " of memory, and " +
               megabytes(availableBytes) + " are free";
    }
    return std::nullopt;
}

std::optional<std::uint64_t> ExportLimits::availableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        unsigned long long kilobytes = 0;
        // sscanf matches the literal "MemAvailable:" prefix, so other lines return 0 and are
        // skipped. The value is read in kilobytes and converted to bytes. An unreadable file ends
        // the loop at once and yields no value.
        if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kilobytes) == 1) return kilobytes * 1024;
    }
    return std::nullopt;
}

}  // namespace brivel
