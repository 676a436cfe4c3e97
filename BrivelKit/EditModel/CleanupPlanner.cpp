/*
 * Cuts removal ranges down to the parts that overlap kept segments. A shared helper appends each
 * range's intersections. remaining gathers all the pieces and sorts them, while survivingCount
 * only checks, range by range, whether any piece exists.
 */
#include "CleanupPlanner.h"

#include <algorithm>

namespace brivel {

namespace {

// Appends the non-empty intersections of one range with the segments. A NaN bound
// never passes the comparisons, so it yields nothing.
void intersections(const TimeRange& range, const std::vector<EditSegment>& segments, std::vector<TimeRange>& out) {
    // An empty or reversed range, such as 4...4, gives no piece.
    if (!(range.start < range.end)) return;
    for (const EditSegment& s : segments) {
        // Example: range 3...9 and segment 5...12 give the piece 5...9; a segment of 10...12 gives
        // start 10 and end 9 and is skipped.
        const double start = range.start > s.start ? range.start : s.start;
        const double end = range.end < s.end ? range.end : s.end;
        if (start < end) out.push_back({start, end});
    }
}

}  // namespace

std::vector<TimeRange> CleanupPlanner::remaining(const std::vector<TimeRange>& ranges,
                                                 const std::vector<EditSegment>& segments) {
    std::vector<TimeRange> pieces;
    for (const TimeRange& r : ranges) intersections(r, segments, pieces);
    // The stable sort keeps pieces with equal starts in the order they were appended.
    std::stable_sort(pieces.begin(), pieces.end(), [](const TimeRange& a, const TimeRange& b) { return a.start < b.start; });
    return pieces;
}

int CleanupPlanner::survivingCount(const std::vector<TimeRange>& ranges, const std::vector<EditSegment>& segments) {
    int count = 0;
    std::vector<TimeRange> pieces;
    for (const TimeRange& r : ranges) {
        // The buffer is reused for each range; only whether it ends up empty matters.
        pieces.clear();
        intersections(r, segments, pieces);
        if (!pieces.empty()) ++count;
    }
    return count;
}

}  // namespace brivel
