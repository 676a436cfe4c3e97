#include "RenderEngine/AudioMixPlanner.h"

#include <algorithm>
#include <cmath>

namespace brivel {

std::vector<AudioInsertion> AudioMixPlanner::insertions(const RenderPlan& plan,
                                                        const std::optional<std::vector<EditSegment>>& segments) {
    std::vector<AudioInsertion> result;
    double position = 0;
    for (std::size_t i = 0; i < plan.screenRanges.size(); ++i) {
        const double segmentLength = i < plan.segmentDurations.size() ? plan.segmentDurations[i] : 0;
        double speed = 1;
        bool muted = false;
        if (segments && i < segments->size()) {
            const EditSegment& segment = (*segments)[i];
            if (std::isfinite(segment.speed)) speed = std::clamp(segment.speed, 0.25, 4.0);
            muted = segment.muted;
        }
        const double sourceLength = segmentLength * speed;
        const auto add = [&](AudioTrackKind kind, const SegmentReadRange& range) {
            const double d = range.fileEnd - range.fileStart;
            if (!(d > 0)) return;
            result.emplace_back(kind, range.fileStart, d, position + std::max(sourceLength - d, 0.0) / speed, d / speed,
                                muted);
        };
        if (i < plan.systemAudioRanges.size())
            add(AudioTrackKind::screenAudio, plan.systemAudioRanges[i]);
        else if (plan.usesLegacyEmbeddedScreenAudio)
            add(AudioTrackKind::screenAudio, plan.screenRanges[i]);
        if (i < plan.micRanges.size()) add(AudioTrackKind::mic, plan.micRanges[i]);
        position += segmentLength;
    }
    return result;
}

}  // namespace brivel
