/*
 * Walks the segments once, keeping a running edited start for each, and cuts the rectangle
 * TimelineGeometry gives each segment into thumbnail slots. A slot's file time comes from mapping
 * its centre back to edited time, taking that as a fraction of the segment and scaling it onto the
 * segment's source span.
 */
#include "FilmstripPlan.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace brivel {

std::vector<FilmstripPlan::SegmentStrip> FilmstripPlan::thumbnails(const std::vector<EditSegment>& segments,
                                                                   const TimelineGeometry& geometry,
                                                                   double trackHeight, double thumbWidth,
                                                                   double leadIn) {
    std::vector<SegmentStrip> strips;
    strips.reserve(segments.size());
    // The negated test also rejects NaN, which would otherwise reach the slot count's division and
    // cast.
    if (!(thumbWidth > 0)) {
        for (const EditSegment& segment : segments) strips.push_back({segment.id, {}});
        return strips;
    }
    // Keyed by id, so when two segments share an id, both get the rectangle laid out for the later
    // one.
    std::map<std::string, Rect> rects;
    for (const auto& item : geometry.segmentRects(segments, trackHeight)) rects[item.id] = item.rect;

    double editedStart = 0;
    for (const EditSegment& segment : segments) {
        SegmentStrip strip{segment.id, {}};
        const double span = segment.end - segment.start;
        const double length = span / EditSegment::clampedSpeed(segment.speed);
        const double segmentStart = editedStart;
        // A negative length (end before start) is not subtracted, so it does not pull later
        // segments' start times left.
        editedStart += std::max(length, 0.0);

        const auto found = rects.find(segment.id);
        if (found == rects.end() || !(found->second.width > 0) || !(span > 0)) {
            strips.push_back(std::move(strip));
            continue;
        }
        const Rect& rect = found->second;
        // Example: a 250-point rectangle and 100-point thumbnails give ceil(2.5) = 3 slots, 100,
        // 100 and 50 points wide.
        const int count = std::max(1, static_cast<int>(std::ceil(rect.width / thumbWidth)));
        for (int i = 0; i < count; ++i) {
            const double x = rect.minX() + i * thumbWidth;
            const double w = std::min(rect.maxX() - x, thumbWidth);
            if (!(w > 0)) continue;
            const double t = geometry.editedTime(x + w / 2);
            // Clamped so a rounding overshoot stays inside the segment. Example: at speed 2, a
            // centre 1 s into the segment's edited time maps to 2 s into its source span.
            const double f = std::clamp((t - segmentStart) / length, 0.0, 1.0);
            strip.thumbnails.push_back({x, w, std::max(0.0, segment.start + span * f + leadIn)});
        }
        strips.push_back(std::move(strip));
    }
    return strips;
}

}  // namespace brivel
