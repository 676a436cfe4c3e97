#pragma once
// Add, update and remove zoom regions while keeping the list valid: sorted by
// start, every region at least minDuration long, no two overlapping (touching is
// fine). A refused edit returns nothing and the caller keeps its list.

#include "ZoomRegion.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

struct ZoomOperations {
    static constexpr double minDuration = 0.5;
    // What a region made here starts with.
    static constexpr double defaultZoom = 2.0;
    static constexpr double defaultEase = 0.5;

    // A new region with the default zoom and eases, focus clamped; its span is taken as
    // given, so a short, inverted or overlapping span refuses the edit. Uniqueness of
    // the id is the caller's business.
    static std::optional<std::vector<ZoomRegion>> add(const std::vector<ZoomRegion>& regions, double startTime,
                                                      double endTime, double x, double y, const std::string& id);

    // Changes the first region with the id, then clamps it and re-sorts the list.
    static std::optional<std::vector<ZoomRegion>> update(const std::vector<ZoomRegion>& regions,
                                                         const std::string& id,
                                                         const std::function<void(ZoomRegion&)>& mutate);

    // The list without every region with the id (unchanged for an unknown id).
    static std::vector<ZoomRegion> remove(const std::vector<ZoomRegion>& regions, const std::string& id);

    // zoom 1.2...4, x and y 0...100, eases 0...1; below the range or NaN gives the lower
    // bound, above it (+inf too) the upper. Id and span are left alone.
    static ZoomRegion clamp(ZoomRegion region);

    // For a list sorted by start.
    static bool isValid(const std::vector<ZoomRegion>& regions);
};

}  // namespace brivel
