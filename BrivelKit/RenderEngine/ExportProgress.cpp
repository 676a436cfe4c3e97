/*
 * Maps each export stage's own progress into the fixed share of overall progress that stage is
 * given.
 */
#include "RenderEngine/ExportProgress.h"

#include <algorithm>

namespace brivel {

ExportStagePlan ExportStages::plan(bool hasAudioInsertions) {
    if (!hasAudioInsertions) return {videoRange, std::nullopt, std::nullopt};
    return {videoRange, audioRange, muxRange};
}

double ProgressMap::stage(double fraction, const ProgressRange& range) {
    const double clamped = fraction >= 0 ? std::min(fraction, 1.0) : 0.0;  // NaN fails the test: 0
    // For example, a fraction of 0.5 in the audio range 0.7–0.85 gives 0.775.
    return range.lower + clamped * (range.upper - range.lower);
}

}  // namespace brivel
