/*
 * add and update each work on a copy of the list. They clamp the touched region, then
 * sortedIfValid sorts the copy and checks lengths and overlaps. A refusal returns nullopt, so the
 * caller's list stays as it was. remove only filters and neither sorts nor validates.
 */
#include "ZoomOperations.h"

#include "Clamp.h"

#include <algorithm>
#include <cmath>

namespace brivel {

namespace {

// Sorts by start, stable; a NaN span (which can never be valid) refuses before sorting.
std::optional<std::vector<ZoomRegion>> sortedIfValid(std::vector<ZoomRegion> regions) {
    for (const ZoomRegion& r : regions) {
        // A NaN compares false with everything, which would break the ordering stable_sort needs.
        if (std::isnan(r.startTime) || std::isnan(r.endTime)) return std::nullopt;
    }
    // The sort is stable, so equal starts keep their list order. isValid then refuses such a pair,
    // because the first one's end lies past the shared start.
    std::stable_sort(regions.begin(), regions.end(),
                     [](const ZoomRegion& a, const ZoomRegion& b) { return a.startTime < b.startTime; });
    if (!ZoomOperations::isValid(regions)) return std::nullopt;
    return regions;
}

}  // namespace

std::optional<std::vector<ZoomRegion>> ZoomOperations::add(const std::vector<ZoomRegion>& regions, double startTime,
                                                           double endTime, double x, double y, const std::string& id) {
    std::vector<ZoomRegion> result = regions;
    result.push_back(clamp({id, startTime, endTime, defaultZoom, x, y, defaultEase, defaultEase}));
    return sortedIfValid(std::move(result));
}

std::optional<std::vector<ZoomRegion>> ZoomOperations::update(const std::vector<ZoomRegion>& regions,
                                                              const std::string& id,
                                                              const std::function<void(ZoomRegion&)>& mutate) {
    std::vector<ZoomRegion> result = regions;
    // Only the first region with the id changes; a later duplicate is left alone.
    const auto it = std::find_if(result.begin(), result.end(), [&](const ZoomRegion& r) { return r.id == id; });
    if (it == result.end()) return std::nullopt;
    if (mutate) mutate(*it);
    *it = clamp(*it);
    return sortedIfValid(std::move(result));
}

std::vector<ZoomRegion> ZoomOperations::remove(const std::vector<ZoomRegion>& regions, const std::string& id) {
    std::vector<ZoomRegion> result;
    for (const ZoomRegion& r : regions) {
        if (r.id != id) result.push_back(r);
    }
    return result;
}

ZoomRegion ZoomOperations::clamp(ZoomRegion region) {
    region.zoom = clampedTo(region.zoom, 1.2, 4);
    region.x = clampedTo(region.x, 0, 100);
    region.y = clampedTo(region.y, 0, 100);
    region.easeIn = clampedTo(region.easeIn, 0, 1);
    region.easeOut = clampedTo(region.easeOut, 0, 1);
    return region;
}

bool ZoomOperations::isValid(const std::vector<ZoomRegion>& regions) {
    for (std::size_t i = 0; i < regions.size(); ++i) {
        // The test is negated so that a NaN length fails too. A region from 1.0 to 1.4 is refused.
        if (!(regions[i].endTime - regions[i].startTime >= minDuration)) return false;
        // Touching passes: an end of 3 followed by a start of 3.
        if (i > 0 && !(regions[i].startTime >= regions[i - 1].endTime)) return false;
    }
    return true;
}

}  // namespace brivel
