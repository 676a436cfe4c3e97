#pragma once
// Places zoom regions at the clicks of the cursor track: clicks that follow each
// other closely form a group, and each group gets one region that covers all its
// clicks plus a lead-in on both sides, focused on its last click, fitted between
// the regions that already exist without moving or overlapping any of them.
// Created regions carry the id "<prefix>-<group index>", so that they can be
// recognised, are not made twice, and can be removed again.

#include "CursorTimeline.h"
#include "TimeRange.h"
#include "ZoomRegion.h"

#include <string>
#include <string_view>
#include <vector>

namespace brivel {

struct AutoZoomPlanner {
    static constexpr std::string_view defaultIDPrefix = "auto-zoom";

    struct Settings {
        double duration = 0;              // the shortest region to create, seconds
        double leadIn = 0;                // added before the first and after the last click of a group
        double nearbyClickThreshold = 0;  // the largest gap between consecutive clicks of one group
        std::string idPrefix;             // prefix of the ids of created regions

        bool operator==(const Settings&) const = default;
    };

    // The existing regions with the new ones, sorted by (start, end, id). Nothing is
    // added for non-finite or too short bounds, an existing list that overlaps, repeats
    // an id or holds a region shorter than 0.5 s, no clicks, or no room; a group that
    // cannot be placed is skipped while the others still are.
    static std::vector<ZoomRegion> plan(const CursorTimeline& timeline, const TimeRange& range,
                                        double sourceDuration, const std::vector<ZoomRegion>& existingRegions,
                                        const Settings& settings);

    // Whether the id is the prefix followed by "-".
    static bool isAutomaticallyGenerated(const ZoomRegion& region, std::string_view idPrefix);
};

}  // namespace brivel
