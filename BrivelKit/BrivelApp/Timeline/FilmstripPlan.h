#pragma once
// Cuts each segment's cell on the timeline into thumbnail slots and gives every
// slot the time in the screen file whose picture it shows: the source time under
// the slot's centre plus the screen file's lead-in. Pure.

#include "TimelineGeometry.h"

#include <string>
#include <vector>

namespace brivel {

struct FilmstripPlan {
    struct Thumbnail {
        double x = 0;         // left edge, in the track content's x
        double width = 0;     // at most the thumbnail width
        double fileTime = 0;  // seconds in the screen file, never negative
        bool operator==(const Thumbnail&) const = default;
    };
    struct SegmentStrip {
        std::string segmentID;
        std::vector<Thumbnail> thumbnails;
        bool operator==(const SegmentStrip&) const = default;
    };

    // One strip per segment, in order. A segment narrower than one thumbnail gets one slot
    // as wide as itself; the last slot of a segment is cut to what remains. Empty strips for
    // an empty or unplaced segment and for a thumbnail width not above 0.
    static std::vector<SegmentStrip> thumbnails(const std::vector<EditSegment>& segments,
                                                const TimelineGeometry& geometry, double trackHeight,
                                                double thumbWidth, double leadIn);
};

}  // namespace brivel
