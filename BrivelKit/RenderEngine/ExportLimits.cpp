#include "RenderEngine/ExportLimits.h"

#include "EditModel/ProjectLimits.h"
#include "EditModel/Timeline.h"
#include "RenderEngine/RenderPlan.h"

#include <cmath>

namespace brivel {

namespace {

bool withinDuration(double seconds) {
    return std::isfinite(seconds) && std::abs(seconds) <= ProjectLimits::maximumDurationSeconds;
}

}  // namespace

std::optional<std::string> ExportLimits::refusal(const EditState& state, const ProjectManifest& manifest) {
    if (state.segments.empty()) return "the edit has no segments to export";
    for (const EditSegment& segment : state.segments) {
        if (!std::isfinite(segment.start) || !std::isfinite(segment.end))
            return "segment " + segment.id + " has no finite start and end";
        if (segment.end < segment.start) return "segment " + segment.id + " ends before it starts";
    }
    const double edited = Timeline::editedDuration(state.segments);
    if (!(edited > 0)) return "the edit has nothing to export";
    const std::string hours = std::to_string(static_cast<int>(ProjectLimits::maximumDurationSeconds / 3600));
    if (!(edited <= ProjectLimits::maximumDurationSeconds)) return "the edit is longer than " + hours + " hours";
    if (!(manifest.durationSeconds >= 0) || !withinDuration(manifest.durationSeconds))
        return "the recording's duration is not between 0 and " + hours + " hours";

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

}  // namespace brivel
