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
    // Where a source time plays: in the first segment (in play order) that holds it; in
    // removed material, where the next kept part of the recording (the segment with the
    // lowest start after it) begins; after every kept part (or NaN) -> the edited duration.
    // Segments may lie in any order of the recording.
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
    // Where a span of source time shows on the edited timeline: from the start of its
    // first piece to the end of its last, whatever plays in between; none when all of it is cut.
    static std::optional<TimeRange> editedSpan(const TimeRange& span, const std::vector<EditSegment>& segments);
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
        // The index of the segment the last answer came from (the last one past the end;
        // 0 before any answer or without segments).
        std::size_t segment() const { return index < segments.size() ? index : segments.empty() ? 0 : segments.size() - 1; }

    private:
        const std::vector<EditSegment>& segments;
        std::size_t index = 0;  // the first segment that may still hold the times asked
        double elapsed = 0;     // the edited time at which it begins
    };
};

}  // namespace brivel
