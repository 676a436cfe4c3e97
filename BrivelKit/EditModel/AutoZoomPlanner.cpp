/*
 * Adds zoom regions for clicks in a time range to an existing layout. plan first clamps the range
 * to the source and leaves any invalid layout untouched. It then makes the settings usable as a
 * Configuration and groups clicks by the time gaps between them. Finally add places one region per
 * group into the free gaps. Groups are placed in time order, and each placed region takes room
 * from later groups. Ids built from the group index make a rerun skip any group whose id already
 * exists.
 */
#include "AutoZoomPlanner.h"

#include "Clamp.h"
#include "ZoomOperations.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <tuple>

namespace brivel {

namespace {

// The settings made safe to use.
struct Configuration {
    double duration;
    double leadIn;
    double nearbyClickThreshold;
    std::string idPrefix;

    // A non-finite duration falls back to 2 s, and finite ones are raised to
    // ZoomOperations::minDuration. A negative or non-finite lead-in or threshold becomes 0, and an
    // empty prefix becomes defaultIDPrefix.
    explicit Configuration(const AutoZoomPlanner::Settings& s)
        : duration(!std::isfinite(s.duration) ? 2.0 : std::max(s.duration, ZoomOperations::minDuration)),
          leadIn(!std::isfinite(s.leadIn) ? 0.0 : std::max(s.leadIn, 0.0)),
          nearbyClickThreshold(std::isfinite(s.nearbyClickThreshold) && s.nearbyClickThreshold >= 0
                                   ? s.nearbyClickThreshold
                                   : 0.0),
          idPrefix(s.idPrefix.empty() ? std::string(AutoZoomPlanner::defaultIDPrefix) : s.idPrefix) {}
};

struct Click {
    double time;
    double x;  // 0...1 of the frame width
    double y;  // 0...1 of the frame height, from the top
};

struct ClickGroup {
    Click first;
    Click last;
};

// A closed span of seconds; empty when lower > upper.
struct Span {
    double lower;
    double upper;
};

// This order is used both for the overlap check and for sorting the result, so regions with equal
// starts still come out in a fixed order.
bool byStartEndId(const ZoomRegion& a, const ZoomRegion& b) {
    return std::tie(a.startTime, a.endTime, a.id) < std::tie(b.startTime, b.endTime, b.id);
}

bool isValidLayout(const std::vector<ZoomRegion>& regions) {
    std::set<std::string> ids;
    for (const ZoomRegion& r : regions) {
        if (!std::isfinite(r.startTime) || !std::isfinite(r.endTime)) return false;
        if (!(r.endTime - r.startTime >= ZoomOperations::minDuration)) return false;
        if (!ids.insert(r.id).second) return false;
    }
    std::vector<ZoomRegion> sorted = regions;
    std::sort(sorted.begin(), sorted.end(), byStartEndId);
    // After sorting by start, any overlap shows up between neighbours. If a later region overlaps
    // an earlier one, the region right after the earlier one does too. An end equal to the next
    // start counts as touching, which is allowed.
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (sorted[i].startTime < sorted[i - 1].endTime) return false;
    }
    return true;
}

std::vector<ClickGroup> groupedClicks(const CursorTimeline& timeline, const Span& bounds, double threshold) {
    std::vector<Click> clicks;
    for (const CursorEvent& e : timeline.clicks(TimeRange{bounds.lower, bounds.upper})) {
        // Clicks with a non-finite time or position are dropped, and positions are clamped into
        // the frame.
        if (!std::isfinite(e.t) || !std::isfinite(e.x) || !std::isfinite(e.y)) continue;
        clicks.push_back({e.t, clampedTo(e.x, 0, 1), clampedTo(e.y, 0, 1)});
    }
    // Sorting by time, then by position, makes the grouping independent of the order in which the
    // timeline returns its events.
    std::stable_sort(clicks.begin(), clicks.end(), [](const Click& a, const Click& b) {
        return std::tie(a.time, a.x, a.y) < std::tie(b.time, b.x, b.y);
    });
    std::vector<ClickGroup> groups;
    for (const Click& c : clicks) {
        // A click joins the current group when its gap to that group's last click is at most the
        // threshold, so a chain of close clicks stays one group however long it gets. For example,
        // threshold 1 with clicks at 0, 0.8, 1.6 and 3 gives the groups 0..1.6 and 3..3.
        if (!groups.empty() && c.time - groups.back().last.time <= threshold) {
            groups.back().last = c;
        } else {
            groups.push_back({c, c});
        }
    }
    return groups;
}

// The spans of starts at which a region of `length` fits inside the bounds without
// overlapping an occupied region (touching is fine).
std::vector<Span> freeStartRanges(double length, const Span& bounds, const std::vector<ZoomRegion>& occupied) {
    std::vector<Span> clipped;
    for (const ZoomRegion& r : occupied) {
        // Occupied regions are clipped to the bounds, and those lying outside or only touching
        // them are dropped.
        const Span s{std::max(r.startTime, bounds.lower), std::min(r.endTime, bounds.upper)};
        if (s.upper > s.lower) clipped.push_back(s);
    }
    std::sort(clipped.begin(), clipped.end(), [](const Span& a, const Span& b) { return a.lower < b.lower; });
    std::vector<Span> free;
    double cursor = bounds.lower;
    for (const Span& r : clipped) {
        // A gap fits when it is at least length long. Its starts run up to r.lower - length so
        // that the new region ends where the next one begins. For example, bounds 0..10, occupied
        // 4..6 and length 2 give the starts 0..2 and 6..8.
        if (r.lower - cursor >= length) free.push_back({cursor, r.lower - length});
        // Taking the max keeps the cursor right when clipped regions overlap or nest.
        cursor = std::max(cursor, r.upper);
    }
    if (bounds.upper - cursor >= length) free.push_back({cursor, bounds.upper - length});
    return free;
}

// The free start inside `allowed` nearest to `preferred`; on a tie the earlier one.
std::optional<double> nearestFreeStart(double preferred, double length, const Span& allowed, const Span& bounds,
                                       const std::vector<ZoomRegion>& occupied) {
    if (allowed.lower > allowed.upper) return std::nullopt;
    std::optional<double> best;
    for (const Span& free : freeStartRanges(length, bounds, occupied)) {
        const Span s{std::max(free.lower, allowed.lower), std::min(free.upper, allowed.upper)};
        if (s.lower > s.upper) continue;
        // The candidate is the preferred start clamped into this span. Spans arrive in ascending
        // order, so the strict < keeps the earlier one on a tie.
        const double candidate = std::min(std::max(preferred, s.lower), s.upper);
        if (!best || std::fabs(candidate - preferred) < std::fabs(*best - preferred)) best = candidate;
    }
    return best;
}

std::vector<ZoomRegion> add(const std::vector<ClickGroup>& groups, const std::vector<ZoomRegion>& existing,
                            const Span& bounds, const Configuration& configuration) {
    std::vector<ZoomRegion> regions = existing;
    std::set<std::string> usedIds;
    for (const ZoomRegion& r : existing) usedIds.insert(r.id);

    for (std::size_t k = 0; k < groups.size(); ++k) {
        const ClickGroup& group = groups[k];
        std::string id = configuration.idPrefix;
        id.append("-").append(std::to_string(k));
        if (usedIds.count(id) != 0) continue;

        // The length covers the group plus lead-in on both sides, is at least duration, and is at
        // most the bounds. For example, duration 2, lead-in 0.5 and clicks 3..5 give max(2, 3) =
        // 3.
        const double length = std::min(std::max(configuration.duration,
                                                group.last.time - group.first.time + 2 * configuration.leadIn),
                                       bounds.upper - bounds.lower);
        // The preferred start is the lead-in before the first click, kept inside the bounds. With
        // the numbers above it is 2.5.
        const double preferred =
            std::min(std::max(group.first.time - configuration.leadIn, bounds.lower), bounds.upper - length);
        // The allowed starts keep every click inside the region: start <= first click and start +
        // length >= last click. Above, that gives 2..3.
        const Span allowed{std::max(bounds.lower, group.last.time - length),
                           std::min(group.first.time, bounds.upper - length)};
        const std::optional<double> start = nearestFreeStart(preferred, length, allowed, bounds, regions);
        // An empty allowed span or no free room skips only this group, and its id stays unused.
        if (!start) continue;

        // The focus is the last click's 0...1 position scaled by 100.
        regions.push_back({id, *start, *start + length, ZoomOperations::defaultZoom, group.last.x * 100,
                           group.last.y * 100, ZoomOperations::defaultEase, ZoomOperations::defaultEase});
        usedIds.insert(id);
    }
    std::sort(regions.begin(), regions.end(), byStartEndId);
    return regions;
}

}  // namespace

std::vector<ZoomRegion> AutoZoomPlanner::plan(const CursorTimeline& timeline, const TimeRange& range,
                                              double sourceDuration, const std::vector<ZoomRegion>& existingRegions,
                                              const Settings& settings) {
    // Non-finite inputs return the existing regions unchanged.
    if (!std::isfinite(sourceDuration) || !std::isfinite(range.start) || !std::isfinite(range.end)) {
        return existingRegions;
    }
    const double d = std::max(sourceDuration, 0.0);
    // The range is clamped to 0..d. For example, range -1..5 with d = 3 gives 0..3. A reversed
    // range ends up with upper < lower and is rejected on the next line.
    const Span bounds{std::min(std::max(range.start, 0.0), d), std::min(std::max(range.end, 0.0), d)};
    if (bounds.upper - bounds.lower < ZoomOperations::minDuration) return existingRegions;
    if (!isValidLayout(existingRegions)) return existingRegions;

    const Configuration configuration(settings);
    const std::vector<ClickGroup> groups = groupedClicks(timeline, bounds, configuration.nearbyClickThreshold);
    if (groups.empty()) return existingRegions;
    return add(groups, existingRegions, bounds, configuration);
}

bool AutoZoomPlanner::isAutomaticallyGenerated(const ZoomRegion& region, std::string_view idPrefix) {
    const std::string_view id = region.id;
    // The size check keeps id[idPrefix.size()] in range. "auto-zoom-" with nothing after the dash
    // still matches, while "auto-zoomx" does not.
    return id.size() > idPrefix.size() && id.substr(0, idPrefix.size()) == idPrefix && id[idPrefix.size()] == '-';
}

}  // namespace brivel
