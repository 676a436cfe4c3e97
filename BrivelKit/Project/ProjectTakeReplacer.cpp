/*
 * Splices a newly recorded take into a target project's edit state. The id and range entry points
 * each pick one edit segment of the target, and the private replace passes the clip appender a
 * splice transform. The appender appends the source and calls that transform with an edit state,
 * the take's offset and the take's duration. The splice swaps the chosen segment for a head piece,
 * the take and a tail piece, dropping the head or tail when it would be empty. The video-only path
 * keeps the segments, adds a screen media edit and trims screen freeze ranges. Each public replace
 * overload returns only the project URL from its details counterpart.
 */
#include "ProjectTakeReplacer.h"

#include <algorithm>
#include <cmath>

namespace brivel {

namespace fs = std::filesystem;

namespace {

// Gives each kind its enumerator spelling for what(); "unknown" is reached only for a value
// outside the enum.
const char* kindName(ProjectTakeReplaceError::Kind kind) {
    switch (kind) {
        case ProjectTakeReplaceError::Kind::replacementSegmentMissing: return "replacementSegmentMissing";
        case ProjectTakeReplaceError::Kind::replacementMustBeInsideOneEditSegment:
            return "replacementMustBeInsideOneEditSegment";
        case ProjectTakeReplaceError::Kind::replacementTakeTooShort: return "replacementTakeTooShort";
    }
    return "unknown";
}

// False for zero, negatives, infinity and NaN, since NaN fails the > comparison.
bool isPositiveFinite(double value) { return value > 0 && std::isfinite(value); }

// The first segment that holds all of `range`, or null.
const EditSegment* segmentHolding(const std::vector<EditSegment>& segments, const TimeRange& range) {
    // Containment is inclusive at both ends, so range [2,5] fits segment [0,5]. When segments
    // overlap, the earlier one in vector order wins.
    for (const EditSegment& segment : segments) {
        if (segment.start <= range.start && range.end <= segment.end) return &segment;
    }
    return nullptr;
}

}  // namespace

// The id is stored and compared by operator== for every kind, but only a missing-segment error
// shows it in the what() text.
ProjectTakeReplaceError::ProjectTakeReplaceError(Kind kind, std::string segmentID)
    : errorKind(kind), id(std::move(segmentID)), text(kindName(kind)) {
    if (errorKind == Kind::replacementSegmentMissing) text.append("(").append(id).append(")");
}

ProjectTakeReplacer::ProjectTakeReplacer(ProjectStore store, ProjectClipAppender appender)
    : store(store), appender(std::move(appender)) {}

// Loads the target's edit state and replaces the whole span of the first segment with this id.
// Because the range starts at the segment's start, the take piece keeps the segment's own id.
ReplacedProjectTake ProjectTakeReplacer::replaceDetails(const fs::path& source, const fs::path& target,
                                                        const std::string& replacingSegmentID,
                                                        std::stop_token cancel) const {
    const EditState state = store.loadEditState(target);
    for (const EditSegment& segment : state.segments) {
        if (segment.id == replacingSegmentID)
            return replace(source, target, segment, {segment.start, segment.end}, cancel);
    }
    // No segment carries the id, so nothing has been appended yet.
    throw ProjectTakeReplaceError(ProjectTakeReplaceError::Kind::replacementSegmentMissing, replacingSegmentID);
}

fs::path ProjectTakeReplacer::replace(const fs::path& source, const fs::path& target,
                                      const std::string& replacingSegmentID, std::stop_token cancel) const {
    // Runs the full replacement and keeps only the appended clip's project URL.
    return replaceDetails(source, target, replacingSegmentID, cancel).appendedClip.projectURL;
}

// Non-finite, empty or reversed ranges fail with the same kind as a range that spans segments.
// This state is only used to choose the segment, and the splice finds that segment again in the
// state the appender supplies.
ReplacedProjectTake ProjectTakeReplacer::replaceDetails(const fs::path& source, const fs::path& target,
                                                        const TimeRange& range, std::stop_token cancel) const {
    const EditState state = store.loadEditState(target);
    if (!std::isfinite(range.start) || !std::isfinite(range.end) || !(range.end > range.start))
        throw ProjectTakeReplaceError(ProjectTakeReplaceError::Kind::replacementMustBeInsideOneEditSegment);
    const EditSegment* selected = segmentHolding(state.segments, range);
    if (!selected) throw ProjectTakeReplaceError(ProjectTakeReplaceError::Kind::replacementMustBeInsideOneEditSegment);
    return replace(source, target, *selected, range, cancel);
}

fs::path ProjectTakeReplacer::replace(const fs::path& source, const fs::path& target, const TimeRange& range,
                                      std::stop_token cancel) const {
    return replaceDetails(source, target, range, cancel).appendedClip.projectURL;
}

// A range starting at the segment's start leaves no head piece, so the take reuses the segment id.
// For example, segment s2 [10,20] with range [10,14] gives the take s2, while range [12,14] leaves
// s2 on the head and gives the take "replace-" plus a UUID.
ReplacedProjectTake ProjectTakeReplacer::replace(const fs::path& source, const fs::path& target,
                                                 const EditSegment& selected, const TimeRange& range,
                                                 std::stop_token cancel) const {
    const std::string replacementID =
        range.start == selected.start ? selected.id : "replace-" + appender.newLowercaseUuid();
    const auto splice = [&](const EditState& state, double offset, double takeDuration) {
        // The duration check comes first, so a zero or NaN duration raises the appender's error
        // rather than replacementTakeTooShort.
        if (!isPositiveFinite(takeDuration))
            throw ProjectClipAppendError(ProjectClipAppendError::Kind::invalidSourceDuration);
        const double length = range.end - range.start;
        if (takeDuration < length) throw ProjectTakeReplaceError(ProjectTakeReplaceError::Kind::replacementTakeTooShort);
        EditState spliced = state;
        // Matches by id and exact bounds, so a segment that was changed or removed after selection
        // fails as missing instead of being spliced with stale bounds.
        auto at = std::find_if(spliced.segments.begin(), spliced.segments.end(), [&](const EditSegment& s) {
            return s.id == selected.id && s.start == selected.start && s.end == selected.end;
        });
        if (at == spliced.segments.end())
            throw ProjectTakeReplaceError(ProjectTakeReplaceError::Kind::replacementSegmentMissing, selected.id);
        // The pieces are built before erasing. erase returns the position of the following
        // segment, and inserting there keeps the pieces where the old segment was.
        const std::vector<EditSegment> pieces = splicedSegments(selected, range, replacementID, offset, length);
        at = spliced.segments.erase(at);
        spliced.segments.insert(at, pieces.begin(), pieces.end());
        spliced.updatedAt = appender.currentIsoTime();
        return spliced;
    };
    // The result reports the replacement id and the range exactly as requested.
    return {appender.appendDetails(source, target, splice, cancel), replacementID, range};
}

std::vector<EditSegment> ProjectTakeReplacer::splicedSegments(const EditSegment& selected, const TimeRange& range,
                                                              const std::string& replacementID, double sourceOffset,
                                                              double sourceDuration) const {
    // The untouched parts of the segment play as they did; the take plays as recorded.
    std::vector<EditSegment> pieces;
    // For example, segment s2 [10,20] at speed 2 and muted, range [12,15] and offset 100 give s2
    // [10,12] (speed 2, muted), then the take [100,103] (speed 1, unmuted), then a new "segment-"
    // id over [15,20] (speed 2, muted). Only range-length of the take is used, starting at its
    // offset.
    if (selected.start < range.start)
        pieces.emplace_back(selected.id, selected.start, range.start, selected.speed, selected.muted);
    pieces.emplace_back(replacementID, sourceOffset, sourceOffset + sourceDuration, 1.0, false);
    if (range.end < selected.end)
        pieces.emplace_back("segment-" + appender.newLowercaseUuid(), range.end, selected.end, selected.speed,
                            selected.muted);
    return pieces;
}

// Every check here runs against the state the appender passes in.
fs::path ProjectTakeReplacer::replaceVideoOnly(const fs::path& source, const fs::path& target, const TimeRange& range,
                                               std::stop_token cancel) const {
    const auto transform = [&](const EditState& state, double offset, double takeDuration) {
        // A reversed or NaN range, a range longer than the take, or a range outside every segment
        // all fail as replacementTakeTooShort.
        if (!(range.start < range.end) || !(range.end - range.start <= takeDuration) ||
            !segmentHolding(state.segments, range))
            throw ProjectTakeReplaceError(ProjectTakeReplaceError::Kind::replacementTakeTooShort);
        EditState replaced = state;
        // Absent media edits or freeze ranges become present lists after this transform, which may
        // be empty.
        std::vector<TrackMediaEdit> edits = state.trackMediaEdits.value_or(std::vector<TrackMediaEdit>{});
        edits.push_back({appender.newUuid(), MediaTrackRole::screen, range, offset, std::nullopt});
        replaced.trackMediaEdits = std::move(edits);
        std::vector<TimeRange> freezes;
        for (const TimeRange& freeze : state.screenFreezeRanges.value_or(std::vector<TimeRange>{})) {
            // Only strict overlaps are cut. Freeze [5,12] with range [8,10] becomes [5,8] and
            // [10,12]. Freeze [8,9] vanishes. Freeze [10,11] only touches the range end and is
            // kept whole.
            if (freeze.start < range.end && freeze.end > range.start) {
                if (freeze.start < range.start) freezes.push_back({freeze.start, range.start});
                if (range.end < freeze.end) freezes.push_back({range.end, freeze.end});
            } else {
                freezes.push_back(freeze);
            }
        }
        replaced.screenFreezeRanges = std::move(freezes);
        return replaced;
    };
    // Only the project URL is returned; there is no replacement id because no segment changes.
    return appender.appendDetails(source, target, transform, cancel).projectURL;
}

}  // namespace brivel
