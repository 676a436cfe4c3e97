/*
 * Walks the segments in order, tracking each one's edited span, and returns the first segment
 * whose span wholly holds the selection, mapped into source seconds at its clamped speed.
 */
#include "ReplaceTakeSelectionResolver.h"

#include <cmath>

namespace brivel {

std::optional<ReplaceTakeSelection> ReplaceTakeSelectionResolver::resolve(const TimeRange& editedRange,
                                                                          const std::vector<EditSegment>& segments,
                                                                          double minimumDuration) {
    const double start = editedRange.start;
    const double end = editedRange.end;
    if (!std::isfinite(start) || !(start >= 0) || !std::isfinite(end)) return std::nullopt;
    if (!(end - start >= minimumDuration)) return std::nullopt;

    double g = 0;  // edited start of the segment under test
    for (const EditSegment& segment : segments) {
        const double speed = EditSegment::clampedSpeed(segment.speed);
        const double h = g + (segment.end - segment.start) / speed;
        // Example: segment A 0..10 at speed 1, then B 20..30 at speed 2 occupying edited 10..15;
        // edited 11..13 gives B with source 22..26.
        if (g <= start && end <= h) {
            return ReplaceTakeSelection{segment.id, editedRange,
                                        {segment.start + (start - g) * speed, segment.start + (end - g) * speed}};
        }
        g = h;
    }
    return std::nullopt;
}

}  // namespace brivel
