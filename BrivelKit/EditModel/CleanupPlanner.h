#pragma once
// Which parts of a set of removal ranges (silences, filler words) still lie in
// kept material, so that only those are offered for removal and counted.

#include "EditSegment.h"
#include "TimeRange.h"

#include <vector>

namespace brivel {

struct CleanupPlanner {
    // The intersections of every ascending range with every segment, sorted by start
    // (equal starts keep range order, then segment order). A range across several
    // segments gives one piece per segment; one wholly in cut material gives none.
    static std::vector<TimeRange> remaining(const std::vector<TimeRange>& ranges,
                                            const std::vector<EditSegment>& segments);

    // How many of the ranges have anything left inside the segments.
    static int survivingCount(const std::vector<TimeRange>& ranges, const std::vector<EditSegment>& segments);
};

}  // namespace brivel
