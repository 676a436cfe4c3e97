/*
 * Maps the playhead's edited time to source time and returns the range of the first segment whose
 * closed range holds that time.
 */
#include "PlayheadSegment.h"

#include "EditModel/Timeline.h"

namespace brivel {

std::optional<TimeRange> PlayheadSegment::sourceRange(double playheadEdited, const std::vector<EditSegment>& segments) {
    // With no segments there is nothing to map against.
    if (segments.empty()) return std::nullopt;
    const double source = Timeline::sourceTime(playheadEdited, segments);
    for (const EditSegment& segment : segments)
        if (segment.start <= source && source <= segment.end) return TimeRange{segment.start, segment.end};
    return std::nullopt;
}

}  // namespace brivel
