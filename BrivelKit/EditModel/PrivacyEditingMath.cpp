/*
 * Pure helpers for the privacy tools: imageRect and normalized map preview geometry to frame
 * fractions, and timing moves a region's times by working in edited seconds and converting the
 * result back to source seconds through Timeline.
 */
#include "PrivacyEditingMath.h"

#include "Timeline.h"

#include <algorithm>
#include <cmath>

namespace brivel {

namespace {

// Written out rather than std::max/std::min: NaN must not slip through silently.
double atLeast(double value, double floor) { return value > floor ? value : floor; }
// A NaN value fails the comparison and gives the bound back: atLeast(NaN, 0) is 0 and atMost(NaN,
// 5) is 5.
double atMost(double value, double ceiling) { return value < ceiling ? value : ceiling; }

}  // namespace

Rect PrivacyEditingMath::imageRect(const Rect& videoRect, Size sourceSize, double zoom, Point offset, bool fill) {
    if (!(sourceSize.width > 0) || !(sourceSize.height > 0)) return videoRect;
    const double sx = videoRect.width / sourceSize.width;
    const double sy = videoRect.height / sourceSize.height;
    // Fit takes the smaller scale and fill the larger: a 400x100 source in a 200x100 rect gives sx
    // 0.5 and sy 1, so 200x50 when fitted or 400x100 when filled.
    const double base = fill ? (sx > sy ? sx : sy) : (sx < sy ? sx : sy);
    const double scale = base * zoom;
    const double width = sourceSize.width * scale;
    const double height = sourceSize.height * scale;
    return Rect{videoRect.midX() + offset.x - width / 2, videoRect.midY() + offset.y - height / 2, width, height};
}

Rect PrivacyEditingMath::normalized(const Rect& rect, const Rect& image) {
    if (!(image.width > 0) || !(image.height > 0)) return Rect{};
    // standardized makes a rectangle drawn from any corner positive before it is clipped to the
    // image.
    const std::optional<Rect> inside = rect.standardized().intersection(image);
    if (!inside) return Rect{};
    return Rect{(inside->x - image.minX()) / image.width, (inside->y - image.minY()) / image.height,
                inside->width / image.width, inside->height / image.height};
}

PrivacyRegion PrivacyEditingMath::timing(const PrivacyRegion& region, TimeDrag drag, double delta,
                                         const std::vector<EditSegment>& segments, double minimum) {
    const double total = Timeline::editedDuration(segments);
    if (!(total > 0) || !std::isfinite(delta)) return region;

    double recordedEnd = segments.front().end;  // an open region lasts as long as anything plays
    for (const EditSegment& s : segments) recordedEnd = std::max(recordedEnd, s.end);
    // An open region is measured up to the latest segment end; if none of its span survives the
    // edit, both edges fall on the start's edited time.
    const std::optional<TimeRange> shown = Timeline::editedSpan({region.start, region.end ? *region.end : recordedEnd}, segments);
    const double a = shown ? shown->start : Timeline::editedTime(region.start, segments);
    const double b = shown ? shown->end : a;
    // A minimum that is negative or not a number would let the end pass the start: it counts as 0.
    const double m = minimum > 0 ? atMost(minimum, total) : 0;

    double newStart = a;
    double newEnd = b;
    switch (drag) {
    case TimeDrag::move: {
        // Example: a 2, b 3, minimum 0.5, total 10, delta 8.5: length is 1, the start is capped at
        // 9 and the end is 10.
        const double length = atMost(atLeast(b - a, m), total);
        newStart = atMost(atLeast(a + delta, 0), total - length);
        newEnd = newStart + length;
        break;
    }
    case TimeDrag::start:
        newStart = atMost(atLeast(a + delta, 0), atLeast(b - m, 0));
        newEnd = b;
        break;
    case TimeDrag::end:
        newStart = a;
        // The end stays at least the minimum after the start, even when delta would pull it
        // earlier.
        newEnd = atLeast(atMost(a + m, total), atMost(b + delta, total));
        break;
    }

    PrivacyRegion out = region;
    out.start = Timeline::sourceTime(newStart, segments);
    out.end = Timeline::sourceTime(newEnd, segments);
    return out;
}

}  // namespace brivel
