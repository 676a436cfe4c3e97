#pragma once
// Source time <-> edited time over a list of segments played in list order.
// Stateless; never fails.

#include "EditSegment.h"
#include "TimeRange.h"

#include <optional>
#include <vector>

namespace brivel {

struct Timeline {
    // The shortest source length a segment edit may leave, in seconds.
    static constexpr double minSegmentLength = 0.5;

    static double editedDuration(const std::vector<EditSegment>& segments);
    // Before the first segment -> 0; inside a cut -> where the next kept piece begins;
    // at or after the last end (or NaN) -> the edited duration.
    static double editedTime(double forSource, const std::vector<EditSegment>& segments);
    // Negative or NaN counts as 0; at a boundary (within 1e-9 before it) the later segment wins;
    // at or past the end -> the last segment's end.
    static double sourceTime(double forEdited, const std::vector<EditSegment>& segments);
    // The segment playing at an edited time, by the same rules as sourceTime.
    static std::optional<EditSegment> segment(double atEdited, const std::vector<EditSegment>& segments);

    // Where a span of source time [start, end) plays: one piece per segment it
    // overlaps, in play order. Cut parts have no piece.
    struct EditedPiece {
        std::size_t segment = 0;  // index in the segment list
        double sourceStart = 0;
        double sourceEnd = 0;
        double editedStart = 0;   // where the piece begins in the edit
        double editedLength = 0;  // how long it plays, at its segment's speed

        bool operator==(const EditedPiece&) const = default;
    };
    static std::vector<EditedPiece> editedPieces(const TimeRange& span, const std::vector<EditSegment>& segments);
    // How long the span plays in the edit: the sum of its pieces (0 when all of it is cut).
    static double editedLength(const TimeRange& span, const std::vector<EditSegment>& segments);

    // sourceTime for edited times asked in ascending order (an export's frames), in
    // one pass over the segments: each answer is exactly sourceTime's, and n times
    // over m segments cost O(n + m) instead of O(n * m). The segments must outlive it.
    class SourceTimeWalk {
    public:
        explicit SourceTimeWalk(const std::vector<EditSegment>& segments) : segments(segments) {}
        // `forEdited` must not be below the time asked before.
        double sourceTime(double forEdited);

    private:
        const std::vector<EditSegment>& segments;
        std::size_t index = 0;  // the first segment that may still hold the times asked
        double elapsed = 0;     // the edited time at which it begins
    };
};

}  // namespace brivel
