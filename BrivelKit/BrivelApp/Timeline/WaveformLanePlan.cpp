/*
 * For each segment cell in view, picks a bar count from the cell's width and maps the segment's
 * source seconds to a range of microphone samples. It reduces that range to as many peaks as there
 * are bars and spaces the bars evenly across the cell.
 */
#include "WaveformLanePlan.h"

#include "EditModel/WaveformPlan.h"

#include <algorithm>
#include <cmath>

namespace brivel {

std::vector<WaveformLanePlan::Bar> WaveformLanePlan::bars(const std::vector<EditSegment>& segments,
                                                          const TimelineGeometry& geometry,
                                                          std::span<const float> samples, double micLeadIn,
                                                          double playheadX, double visibleFrom, double visibleTo) {
    std::vector<Bar> result;
    if (samples.empty()) return result;
    const auto rects = geometry.segmentRects(segments, height);
    // Cells and segments are paired by index; the shorter list sets the count.
    for (std::size_t i = 0; i < rects.size() && i < segments.size(); ++i) {
        const Rect& rect = rects[i].rect;
        const EditSegment& segment = segments[i];
        // The negated test also skips a width that is not a number.
        if (!(rect.width > 0) || rect.maxX() < visibleFrom || rect.minX() >= visibleTo) continue;
        // A 40 pt cell gives round(13.3) = 13 bars; a 1 pt cell rounds to 0 and, like any count
        // under 2, is raised to 1.
        int count = static_cast<int>(std::round(rect.width / barPitch));
        if (count < 2) count = 1;
        const auto range = WaveformPlan::sampleRange(segment.start, segment.end, micLeadIn, samplesPerSecond,
                                                     static_cast<std::int64_t>(samples.size()));
        // Empty when the segment's source span lies outside the samples held.
        if (range.count() <= 0) continue;
        const std::vector<float> peaks = WaveformPlan::buckets(
            samples.subspan(static_cast<std::size_t>(range.lower), static_cast<std::size_t>(range.count())), count);
        if (peaks.empty()) continue;
        // The step comes from the number of peaks returned rather than from count.
        const double step = rect.width / static_cast<double>(peaks.size());
        // At least a point wide, so that narrow segments still show, but never wider than its
        // share: a bar of a segment narrower than a point would spill past its edges.
        const double barWidth = std::min(std::max(step * 0.6, 1.0), step);
        for (std::size_t b = 0; b < peaks.size(); ++b) {
            const double center = rect.minX() + step * (static_cast<double>(b) + 0.5);
            // A silent share still gets a 1 pt bar; played compares the bar's centre with the
            // playhead.
            result.push_back({center, barWidth, std::max(height * peaks[b], 1.0), center <= playheadX});
        }
    }
    return result;
}

}  // namespace brivel
