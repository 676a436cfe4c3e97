#pragma once
// The one scale of the editor timeline: the edited duration (seconds) drawn over a
// width (points). Every x on the timeline and every time under the pointer goes
// through it, so the ruler, the playhead and every lane line up. x = 0 is edited
// time 0 at any scroll position.
//
// A degenerate geometry (duration or width not above 0) maps everything to 0 and
// lays out nothing. A plain value; never fails.

#include "EditModel/EditSegment.h"
#include "EditModel/Geometry.h"
#include "EditModel/ZoomRegion.h"

#include <string>
#include <vector>

namespace brivel {

struct TimelineGeometry {
    struct Item {
        std::string id;
        Rect rect;
        bool operator==(const Item&) const = default;
    };

    double editedDuration = 0;
    double width = 0;

    bool isDegenerate() const { return !(editedDuration > 0) || !(width > 0); }

    // Clamped to 0 ... width.
    double x(double forEdited) const;
    // Clamped to 0 ... editedDuration.
    double editedTime(double forX) const;

    // One rectangle per segment, end to end in list order (y 0, the given height), each as
    // wide as its length divided by its clamped speed; rectangles past the duration are
    // clamped to the right edge with width 0.
    std::vector<Item> segmentRects(const std::vector<EditSegment>& segments, double height) const;
    // One badge per zoom region whose edited span is not empty, in region order.
    std::vector<Item> zoomBadgeRects(const std::vector<ZoomRegion>& regions, const std::vector<EditSegment>& segments,
                                     double height) const;

    bool operator==(const TimelineGeometry&) const = default;
};

}  // namespace brivel
