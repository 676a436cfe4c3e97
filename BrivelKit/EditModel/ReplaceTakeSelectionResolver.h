#pragma once
// Turns a selection on the edited timeline into the one segment that holds all
// of it and the source range it covers. The editor uses it to delete or show a
// selection (minimum 0) and to re-record that part of the take (minimum 0.5 s).

#include "EditSegment.h"
#include "TimeRange.h"

#include <optional>
#include <string>
#include <vector>

namespace brivel {

struct ReplaceTakeSelection {
    std::string segmentID;  // the segment that wholly contains the selection
    TimeRange editedRange;  // the selection as passed in, edited seconds
    TimeRange sourceRange;  // the same selection in source seconds

    bool operator==(const ReplaceTakeSelection&) const = default;
};

struct ReplaceTakeSelectionResolver {
    // Nothing when the range is not finite, starts before 0, is shorter than
    // minimumDuration, or is not inside a single segment. Edited and source spans both
    // use the segment's clamped speed.
    static std::optional<ReplaceTakeSelection> resolve(const TimeRange& editedRange,
                                                       const std::vector<EditSegment>& segments,
                                                       double minimumDuration);
};

}  // namespace brivel
