/*
 * A linear mapping between edited seconds and x, clamped in both directions to the drawn range.
 * Segment rectangles and zoom badges are laid out on the same mapping, so they line up with the
 * ruler and the playhead.
 */
#include "TimelineGeometry.h"

#include "EditModel/Timeline.h"

#include <algorithm>

namespace brivel {

namespace {

// Values at or below 0 give 0, and values above limit give limit.
double clampTo(double value, double limit) { return value <= 0 ? 0 : std::min(value, limit); }

}  // namespace

double TimelineGeometry::x(double forEdited) const {
    if (isDegenerate()) return 0;
    // Example: 120 s over 600 points puts edited 30 s at x 150, while 200 s clamps to x 600.
    return clampTo(forEdited, editedDuration) / editedDuration * width;
}

double TimelineGeometry::editedTime(double forX) const {
    if (isDegenerate()) return 0;
    return clampTo(forX, width) / width * editedDuration;
}

std::vector<TimelineGeometry::Item> TimelineGeometry::segmentRects(const std::vector<EditSegment>& segments,
                                                                   double height) const {
    std::vector<Item> items;
    if (isDegenerate() || segments.empty()) return items;
    items.reserve(segments.size());
    double cursor = 0;
    for (const EditSegment& segment : segments) {
        // Example: a 10 s source span at speed 2 takes 5 s of edited time.
        const double length = (segment.end - segment.start) / EditSegment::clampedSpeed(segment.speed);
        // Both edges are clamped on their own, so a segment starting past the duration gets a = b
        // = width.
        const double a = clampTo(cursor, editedDuration) / editedDuration * width;
        const double b = clampTo(cursor + length, editedDuration) / editedDuration * width;
        items.push_back({segment.id, Rect{a, 0, b - a, height}});
        cursor += length;
    }
    return items;
}

std::vector<TimelineGeometry::Item> TimelineGeometry::zoomBadgeRects(const std::vector<ZoomRegion>& regions,
                                                                     const std::vector<EditSegment>& segments,
                                                                     double height) const {
    std::vector<Item> items;
    if (isDegenerate()) return items;
    for (const ZoomRegion& region : regions) {
        // A region whose whole span is cut away gets no badge.
        const std::optional<TimeRange> shown = Timeline::editedSpan({region.startTime, region.endTime}, segments);
        if (!shown) continue;
        const double xs = x(shown->start);
        items.push_back({region.id, Rect{xs, 0, x(shown->end) - xs, height}});
    }
    return items;
}

}  // namespace brivel
