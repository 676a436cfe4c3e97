#pragma once
// Pure edits on the segment list of an edit: split at the playhead, delete,
// trim, and cut source ranges out. Each returns a new list, or nothing when the
// edit is refused; the input is never changed.
//
// The list is expected in playback order, with ascending, non-overlapping source
// spans; every operation keeps that order. A segment an operation creates or
// reshapes is at least Timeline::minSegmentLength long, keeps its muted flag and
// gets its speed through EditSegment::clampedSpeed; untouched segments are copied.

#include "EditSegment.h"
#include "TimeRange.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

struct SegmentOperations {
    // Gives a fresh segment id; called once per new segment, in source order.
    using NewId = std::function<std::string()>;

    // Splits the segment playing at an edited time in two; the second half gets a new id.
    // Refused on a segment boundary (including the very start and end) and when either
    // half would be shorter than the minimum.
    static std::optional<std::vector<EditSegment>> split(const std::vector<EditSegment>& segments, double atEdited,
                                                         const NewId& newId);

    // Removes every segment with the id. The last remaining segment cannot be deleted.
    static std::optional<std::vector<EditSegment>> remove(const std::vector<EditSegment>& segments,
                                                          const std::string& id);

    // Gives the first segment with the id new finite source bounds, at least the minimum
    // apart, between its neighbours (touching allowed). The last segment's end is not
    // bounded here: bounding it by the recording's length is the caller's business.
    static std::optional<std::vector<EditSegment>> trim(const std::vector<EditSegment>& segments,
                                                        const std::string& id, double newStart, double newEnd);

    // Cuts source ranges out of the list. Ranges that are not finite or not ascending are
    // ignored, overlapping or touching ones merge; pieces left shorter than the minimum
    // go with the cut. The first piece of a segment keeps its id, later pieces get new
    // ones. Refused when nothing would change or nothing would be left.
    static std::optional<std::vector<EditSegment>> removing(const std::vector<TimeRange>& ranges,
                                                            const std::vector<EditSegment>& segments,
                                                            const NewId& newId);
};

}  // namespace brivel
