/*
 * Carries out the list edits by copying and rebuilding. Each public operation checks its
 * preconditions, copies the input and replaces or inserts only the segments it touches, always
 * through rebuilt. For removing, the helpers run in order: normalized cleans the ranges once,
 * intersecting picks the ranges that hit each segment, and fragments turns a segment and its hits
 * into the pieces that survive. Every refusal is an empty optional.
 */
#include "SegmentOperations.h"

#include "Timeline.h"

#include <algorithm>
#include <cmath>

namespace brivel {

namespace {

// The bound is inclusive, so a span of exactly the minimum passes. A reversed or NaN span fails
// because the difference is negative or NaN.
bool longEnough(double from, double to) { return to - from >= Timeline::minSegmentLength; }

EditSegment rebuilt(const EditSegment& original, std::string id, double start, double end) {
    // Only the id and the bounds come from the caller. The speed goes through clampedSpeed and the
    // muted flag is carried over.
    return EditSegment(std::move(id), start, end, EditSegment::clampedSpeed(original.speed), original.muted);
}

// The neighbour test of trim: [start, end] stays between the segments around index i.
bool fits(const std::vector<EditSegment>& segments, std::size_t i, double start, double end) {
    // The first segment is bounded below by source time 0, later ones by the previous segment's
    // end. Equality passes, so neighbours may touch.
    const double lower = i == 0 ? 0 : segments[i - 1].end;
    // The negated comparison also refuses a NaN start.
    if (!(start >= lower)) return false;
    return i + 1 == segments.size() || end <= segments[i + 1].start;
}

// Finite, ascending ranges, sorted by start, with overlapping or touching ones merged.
std::vector<TimeRange> normalized(const std::vector<TimeRange>& ranges) {
    std::vector<TimeRange> kept;
    for (const TimeRange& r : ranges) {
        // Drops NaN, infinite, empty and reversed ranges before sorting, so the merge only sees
        // ascending spans.
        if (std::isfinite(r.start) && std::isfinite(r.end) && r.start < r.end) kept.push_back(r);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const TimeRange& a, const TimeRange& b) { return a.start < b.start; });
    std::vector<TimeRange> merged;
    for (const TimeRange& r : kept) {
        // The >= merges touching ranges, so [1,2] and [2,3] become [1,3]. The end only grows, so a
        // range inside the previous one is absorbed.
        if (!merged.empty() && merged.back().end >= r.start) {
            if (r.end > merged.back().end) merged.back().end = r.end;
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

// The cleaned ranges that overlap the segment; touching it at an edge is no hit.
std::vector<TimeRange> intersecting(const std::vector<TimeRange>& ranges, const EditSegment& segment) {
    std::vector<TimeRange> hits;
    for (const TimeRange& r : ranges) {
        // The comparisons are strict, so [5,7] is no hit on a segment [0,5]. Because the ranges
        // are sorted and merged, the hits come out ascending and disjoint.
        if (r.start < segment.end && r.end > segment.start) hits.push_back(r);
    }
    return hits;
}

// What survives of one segment once the hits are cut out. Appends to `out`; returns
// false only when a new id was needed and none could be made.
bool fragments(const EditSegment& segment, const std::vector<TimeRange>& hits,
               const SegmentOperations::NewId& newId, std::vector<EditSegment>& out) {
    std::vector<TimeRange> pieces;
    double cursor = segment.start;
    for (const TimeRange& hit : hits) {
        // Example: a segment [0,10] with hits [2,3] and [5,12] yields [0,2] and [3,5]. The cursor
        // then jumps to 12, the loop stops, and no tail is left. Any piece shorter than the
        // minimum is dropped.
        const double pieceEnd = std::min(segment.end, hit.start);
        if (longEnough(cursor, pieceEnd)) pieces.push_back({cursor, pieceEnd});
        // The cursor only moves forward, so a hit that starts before the cursor cannot pull it
        // back.
        if (hit.end > cursor) cursor = hit.end;
        if (cursor >= segment.end) break;
    }
    if (longEnough(cursor, segment.end)) pieces.push_back({cursor, segment.end});

    for (std::size_t k = 0; k < pieces.size(); ++k) {
        // Without a generator a second piece cannot be named, so the whole cut is refused. Pieces
        // already appended to out are discarded when the caller returns nothing.
        if (k > 0 && !newId) return false;
        out.push_back(rebuilt(segment, k == 0 ? segment.id : newId(), pieces[k].start, pieces[k].end));
    }
    return true;
}

}  // namespace

std::optional<std::vector<EditSegment>> SegmentOperations::split(const std::vector<EditSegment>& segments,
                                                                 double atEdited, const NewId& newId) {
    // Maps the edited playhead to source time. The strict test below then refuses a split exactly
    // on a segment edge.
    const double s = Timeline::sourceTime(atEdited, segments);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const EditSegment& segment = segments[i];
        if (!(segment.start < s && s < segment.end)) continue;
        // Only the first segment containing s is considered. A half that is too short, or a
        // missing generator, refuses the split instead of trying another segment.
        if (!longEnough(segment.start, s) || !longEnough(s, segment.end) || !newId) return std::nullopt;
        std::vector<EditSegment> result = segments;
        // The left half keeps the id in place. The right half is inserted directly after it, which
        // keeps playback order.
        result[i] = rebuilt(segment, segment.id, segment.start, s);
        result.insert(result.begin() + static_cast<std::ptrdiff_t>(i) + 1, rebuilt(segment, newId(), s, segment.end));
        return result;
    }
    return std::nullopt;
}

std::optional<std::vector<EditSegment>> SegmentOperations::remove(const std::vector<EditSegment>& segments,
                                                                  const std::string& id) {
    if (segments.size() < 2) return std::nullopt;
    std::vector<EditSegment> result;
    for (const EditSegment& s : segments) {
        if (s.id != id) result.push_back(s);
    }
    // No segment had the id.
    if (result.size() == segments.size()) return std::nullopt;
    return result;
}

std::optional<std::vector<EditSegment>> SegmentOperations::trim(const std::vector<EditSegment>& segments,
                                                                const std::string& id, double newStart,
                                                                double newEnd) {
    const auto it = std::find_if(segments.begin(), segments.end(), [&](const EditSegment& s) { return s.id == id; });
    if (it == segments.end()) return std::nullopt;
    if (!std::isfinite(newStart) || !std::isfinite(newEnd)) return std::nullopt;
    // The new start cannot lie before source time 0, and the new span must be at least the minimum
    // long.
    if (!(newStart >= 0) || !longEnough(newStart, newEnd)) return std::nullopt;
    const auto i = static_cast<std::size_t>(it - segments.begin());
    if (!fits(segments, i, newStart, newEnd)) return std::nullopt;
    std::vector<EditSegment> result = segments;
    result[i] = rebuilt(*it, it->id, newStart, newEnd);
    return result;
}

std::optional<std::vector<EditSegment>> SegmentOperations::removing(const std::vector<TimeRange>& ranges,
                                                                    const std::vector<EditSegment>& segments,
                                                                    const NewId& newId) {
    const std::vector<TimeRange> cleaned = normalized(ranges);
    // Every range was unusable, so there is nothing to cut.
    if (cleaned.empty()) return std::nullopt;
    std::vector<EditSegment> result;
    bool changed = false;
    for (const EditSegment& segment : segments) {
        const std::vector<TimeRange> hits = intersecting(cleaned, segment);
        if (hits.empty()) {
            result.push_back(segment);
            continue;
        }
        // A hit always takes material out of the segment, so the list changes.
        changed = true;
        if (!fragments(segment, hits, newId, result)) return std::nullopt;
    }
    // Refused when every segment was cut away entirely, or when no range touched any segment.
    if (result.empty() || !changed) return std::nullopt;
    return result;
}

}  // namespace brivel
