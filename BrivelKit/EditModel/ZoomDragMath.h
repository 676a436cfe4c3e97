#pragma once
// Dragging a zoom region, or one of its edges, along the edited timeline while
// the region lives in source time. The results are proposals: the caller commits
// them through ZoomOperations::update, which refuses a list that became invalid.

#include "EditSegment.h"

#include <vector>

namespace brivel {

struct ZoomDragMath {
    struct Span {
        double startTime = 0;
        double endTime = 0;
        bool operator==(const Span&) const = default;
    };

    // The source time reached by moving `fromSource` by an edited-time delta. A source
    // time inside a cut counts from where the next kept material begins; an edited time
    // past the end gives the end of the last segment.
    static double sourceTime(double afterEditedDelta, double fromSource, const std::vector<EditSegment>& segments);

    // Moves the whole region, keeping its source length; the start never goes below 0.
    static Span move(double startTime, double endTime, double deltaEditedSeconds,
                     const std::vector<EditSegment>& segments);
    // Moves the start; it stays at or above 0 and at least minDuration before the end.
    static Span resizeStart(double startTime, double endTime, double deltaEditedSeconds,
                            const std::vector<EditSegment>& segments, double minDuration);
    // Moves the end; it stays at least minDuration after the start.
    static Span resizeEnd(double startTime, double endTime, double deltaEditedSeconds,
                          const std::vector<EditSegment>& segments, double minDuration);
};

}  // namespace brivel
