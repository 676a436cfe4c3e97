#pragma once
// The segment under the playhead, as the camera sections use it: the playhead's edited time
// mapped to source time, then the first segment in list order whose closed source range holds
// that time (so where two segments touch, the earlier one).

#include "EditModel/EditSegment.h"
#include "EditModel/TimeRange.h"

#include <optional>
#include <vector>

namespace brivel {

struct PlayheadSegment {
    static std::optional<TimeRange> sourceRange(double playheadEdited, const std::vector<EditSegment>& segments);
};

}  // namespace brivel
