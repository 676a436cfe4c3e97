// The edit operations of EditorViewModel: each builds a new edit state from the
// current one and commits it, or refuses and changes nothing.
#include "EditorViewModel.h"

#include "EditModel/AutoZoomPlanner.h"
#include "EditModel/ReplaceTakeSelectionResolver.h"
#include "EditModel/SegmentOperations.h"
#include "EditModel/Timeline.h"
#include "EditModel/ZoomOperations.h"

#include <algorithm>
#include <cmath>

namespace brivel {

namespace {

// Length in source seconds of a zoom added by a tap. addZoomRegion cuts it at the recording's end,
// so a tap at 9.5 s in a 10 s recording asks for 9.5 to 10.
constexpr double clickZoomLength = 2.0;
// Strength given to every privacy region that addPrivacyRegion creates, each of which starts in
// blur mode.
constexpr double newPrivacyStrength = 24.0;

// Both click-zoom operations hand these settings to AutoZoomPlanner::plan. The prefix is the
// planner's default, the same one setAutoZoomOnClicks uses to tell planned regions from hand-made
// ones.
AutoZoomPlanner::Settings autoZoomSettings() {
    return {2.0, 0.25, 0.6, std::string(AutoZoomPlanner::defaultIDPrefix)};
}

// True only for finite bounds with start strictly before end, so {2, 2}, {3, 1} and any NaN or
// infinity all fail.
bool isValidRange(const TimeRange& range) {
    return std::isfinite(range.start) && std::isfinite(range.end) && range.start < range.end;
}

}  // namespace

// --- segments ------------------------------------------------------------------------------------------

void EditorViewModel::splitAtPlayhead() {
    // SegmentOperations returns no value when it refuses, and then nothing is committed. Delete
    // and trim below follow the same pattern.
    if (auto segments = SegmentOperations::split(current.segments, playhead, idGenerator)) commitSegments(*segments);
}

void EditorViewModel::deleteSegment(const std::string& id) {
    if (auto segments = SegmentOperations::remove(current.segments, id)) commitSegments(*segments);
}

void EditorViewModel::trimSegment(const std::string& id, double newStart, double newEnd) {
    if (auto segments = SegmentOperations::trim(current.segments, id, newStart, newEnd)) commitSegments(*segments);
}

// Unlike the other segment edits, this one reports whether the removal was committed.
bool EditorViewModel::removeSourceRanges(const std::vector<TimeRange>& ranges) {
    auto segments = SegmentOperations::removing(ranges, current.segments, idGenerator);
    if (!segments) return false;
    commitSegments(*segments);
    return true;
}

void EditorViewModel::setSegmentSpeed(const std::string& id, double speed) {
    // It works on a copy, so an unknown id returns without touching the current state.
    std::vector<EditSegment> segments = current.segments;
    auto it = std::find_if(segments.begin(), segments.end(), [&](const EditSegment& s) { return s.id == id; });
    if (it == segments.end()) return;
    // Speed stays between 0.25 and 4.0: 8 becomes 4 and 0.1 becomes 0.25. NaN or infinity resets
    // it to 1.
    it->speed = std::isfinite(speed) ? std::clamp(speed, 0.25, 4.0) : 1.0;
    commitSegments(std::move(segments));
}

void EditorViewModel::setSegmentMuted(const std::string& id, bool muted) {
    std::vector<EditSegment> segments = current.segments;
    auto it = std::find_if(segments.begin(), segments.end(), [&](const EditSegment& s) { return s.id == id; });
    if (it == segments.end()) return;
    it->muted = muted;
    commitSegments(std::move(segments));
}

// The selection is named in one of two ways. An edited-time range wins when it is given; otherwise
// a segment id is used. On the microphone track the selection is covered by a microphone track
// edit over its source range. On any other track the source range is cut from the segments.
// Returns false when the selection cannot be resolved or the operation refuses.
bool EditorViewModel::deleteTimelineSelection(EditorTrackSelection track, const std::optional<std::string>& segmentID,
                                              const std::optional<TimeRange>& editedRange) {
    TimeRange source;
    if (!editedRange) {
        if (!segmentID) return false;
        auto it = std::find_if(current.segments.begin(), current.segments.end(),
                               [&](const EditSegment& s) { return s.id == *segmentID; });
        if (it == current.segments.end()) return false;
        // Any track but the microphone deletes the whole segment from the timeline.
        if (track != EditorTrackSelection::microphone) {
            auto segments = SegmentOperations::remove(current.segments, it->id);
            if (!segments) return false;
            commitSegments(*segments);
            return true;
        }
        source = {it->start, it->end};
    } else {
        // Rejects empty and backwards ranges; NaN bounds also fail this comparison.
        if (!(editedRange->start < editedRange->end)) return false;
        // Maps the edited-time range to a source range against the current segments. The last
        // argument here is 0, where EditorWindowModel passes 0.5 to the same resolver.
        const auto selection = ReplaceTakeSelectionResolver::resolve(*editedRange, current.segments, 0);
        if (!selection) return false;
        if (track != EditorTrackSelection::microphone) {
            auto segments = SegmentOperations::removing({selection->sourceRange}, current.segments, idGenerator);
            if (!segments) return false;
            commitSegments(*segments);
            return true;
        }
        source = selection->sourceRange;
    }
    // The microphone edit spans the selected source range and leaves the segments as they are.
    TrackMediaEdit silence;
    silence.id = newUuid();
    silence.role = MediaTrackRole::microphone;
    silence.range = source;
    addTrackMediaEdit(silence);
    return true;
}

// Appends to the optional list, creating it on first use. An edit whose range fails isValidRange
// is dropped without any commit.
void EditorViewModel::addTrackMediaEdit(const TrackMediaEdit& edit) {
    if (!isValidRange(edit.range)) return;
    EditState next = current;
    if (!next.trackMediaEdits) next.trackMediaEdits.emplace();
    next.trackMediaEdits->push_back(edit);
    commit(next);
}

// --- zooms -----------------------------------------------------------------------------------------------

void EditorViewModel::addZoomRegion(double atSource, double x, double y) {
    const double end = std::min(projectManifest.durationSeconds, atSource + clickZoomLength);
    // A refused region goes to reject with the bounds it would have had, and nothing is committed.
    if (auto regions = ZoomOperations::add(current.zoomRegions, atSource, end, x, y, idGenerator()))
        commitZoomRegions(*regions);
    else
        reject(atSource, end);
}

// Like addZoomRegion, but with the caller's bounds and a centre of 50, 50, and it reports whether
// the region was committed.
bool EditorViewModel::createZoomRegion(double sourceStart, double sourceEnd) {
    auto regions = ZoomOperations::add(current.zoomRegions, sourceStart, sourceEnd, 50, 50, idGenerator());
    if (!regions) {
        reject(sourceStart, sourceEnd);
        return false;
    }
    commitZoomRegions(*regions);
    return true;
}

// When ZoomOperations::update refuses, the mutation is replayed on a copy of the region only to
// learn the bounds it asked for, and those go to reject. An unknown id is ignored without a
// reject.
void EditorViewModel::updateZoomRegion(const std::string& id, const std::function<void(ZoomRegion&)>& mutate) {
    if (auto regions = ZoomOperations::update(current.zoomRegions, id, mutate)) {
        commitZoomRegions(*regions);
        return;
    }
    auto it = std::find_if(current.zoomRegions.begin(), current.zoomRegions.end(),
                           [&](const ZoomRegion& r) { return r.id == id; });
    if (it == current.zoomRegions.end()) return;
    ZoomRegion changed = *it;
    mutate(changed);
    reject(changed.startTime, changed.endTime);
}

void EditorViewModel::removeZoomRegion(const std::string& id) {
    // Commits whatever remove returns, even when no region has the id.
    commitZoomRegions(ZoomOperations::remove(current.zoomRegions, id));
}

// Taps do nothing unless zoom creation is on. The playhead is in edited time and is mapped to
// source time before the region is placed. Creation mode ends after one tap, whether or not the
// zoom was accepted.
void EditorViewModel::handleZoomCreationTap(double x, double y) {
    if (!creatingZoom) return;
    addZoomRegion(Timeline::sourceTime(playhead, current.segments), x, y);
    setCreatingZoom(false);
}

// The plan covers the whole recording and starts from the existing regions, so the return value is
// how many regions it grew by. A plan that adds none commits nothing and returns 0.
int EditorViewModel::addZoomsForRecordedClicks() {
    const double duration = projectManifest.durationSeconds;
    std::vector<ZoomRegion> regions =
        AutoZoomPlanner::plan(cursor, {0, duration}, duration, current.zoomRegions, autoZoomSettings());
    const int added = static_cast<int>(regions.size()) - static_cast<int>(current.zoomRegions.size());
    if (added < 1) return 0;
    commitZoomRegions(std::move(regions));
    return added;
}

int EditorViewModel::setAutoZoomOnClicks(bool on) {
    const bool hasClicks = cursor.hasRecordedClicks();
    const std::string prefix(AutoZoomPlanner::defaultIDPrefix);
    const bool anyAutomatic = std::any_of(current.zoomRegions.begin(), current.zoomRegions.end(),
                                          [&](const ZoomRegion& r) { return AutoZoomPlanner::isAutomaticallyGenerated(r, prefix); });
    const bool flagOn = current.cursorLayer && current.cursorLayer->autoZoomOnClicks;
    // Turning on with no recorded clicks, no flag set and nothing automatic to clear is a no-op
    // that returns 0.
    if (on && !hasClicks && !flagOn && !anyAutomatic) return 0;

    // A missing cursor layer starts from its defaults, and its size is clamped to 0.5..2.5 as in
    // setCursorLayer.
    CursorLayer layer = current.cursorLayer.value_or(CursorLayer{});
    layer.size = std::clamp(layer.size, 0.5, 2.5);
    // The flag stays off when there are no clicks, even when on is asked for.
    layer.autoZoomOnClicks = on && hasClicks;
    std::vector<ZoomRegion> regions;
    if (on && hasClicks) {
        const double duration = projectManifest.durationSeconds;
        regions = AutoZoomPlanner::plan(cursor, {0, duration}, duration, current.zoomRegions, autoZoomSettings());
    } else {
        // Turning off, or on without clicks, drops every region with the automatic prefix and
        // keeps the hand-made ones.
        for (const ZoomRegion& r : current.zoomRegions)
            if (!AutoZoomPlanner::isAutomaticallyGenerated(r, prefix)) regions.push_back(r);
    }
    // The return value is the size change in either direction. For example, 2 regions growing to 5
    // gives 3, and removing 4 automatic regions out of 6 gives 4.
    const int difference = std::abs(static_cast<int>(regions.size()) - static_cast<int>(current.zoomRegions.size()));
    EditState next = current;
    next.cursorLayer = layer;
    next.zoomRegions = std::move(regions);
    commit(next);
    return difference;
}

// --- freezes, style, camera, cursor, audio, captions ----------------------------------------------------

void EditorViewModel::freezeScreen(const TimeRange& range) {
    // A range that is not finite or runs backwards would hold nothing sensible: refused.
    if (!isValidRange(range)) return;
    EditState next = current;
    if (!next.screenFreezeRanges) next.screenFreezeRanges.emplace();
    next.screenFreezeRanges->push_back(range);
    commit(next);
}

// Toggles a freeze over a segment's source span. If one existing range covers the whole segment,
// every overlapping range is cut back to what lies outside the segment; otherwise the segment's
// span is appended.
void EditorViewModel::toggleScreenFreeze(const std::string& segmentID) {
    auto it = std::find_if(current.segments.begin(), current.segments.end(),
                           [&](const EditSegment& s) { return s.id == segmentID; });
    if (it == current.segments.end()) return;
    const double s = it->start, e = it->end;
    const std::vector<TimeRange> ranges = current.screenFreezeRanges.value_or(std::vector<TimeRange>{});
    const bool covered =
        std::any_of(ranges.begin(), ranges.end(), [&](const TimeRange& r) { return r.start <= s && r.end >= e; });
    std::vector<TimeRange> result;
    if (!covered) {
        result = ranges;
        result.push_back({s, e});
    } else {
        for (const TimeRange& r : ranges) {
            // Ranges that only touch the segment, ending at s or starting at e, are kept whole.
            if (!(r.start < e && s < r.end)) {
                result.push_back(r);
                continue;
            }
            if (r.start < s) result.push_back({r.start, s});
            if (r.end > e) result.push_back({e, r.end});
        }
    }
    EditState next = current;
    next.screenFreezeRanges = std::move(result);
    commit(next);
}

void EditorViewModel::setBackground(const BackgroundState& background) {
    EditState next = current;
    next.background = background;
    commit(next);
}

void EditorViewModel::setPadding(double padding) {
    EditState next = current;
    next.videoPadding = padding;
    commit(next);
}

void EditorViewModel::setRadius(double radius) {
    EditState next = current;
    next.videoBorderRadius = radius;
    commit(next);
}

void EditorViewModel::setCameraLayer(const std::optional<CameraLayer>& layer) {
    EditState next = current;
    next.cameraLayer = layer;
    commit(next);
}

void EditorViewModel::setCameraBackground(const std::optional<CameraBackgroundEffect>& effect) {
    // Without a camera layer there is nothing to hold the background, so the call is ignored.
    if (!current.cameraLayer) return;
    CameraLayer layer = *current.cameraLayer;
    layer.background = effect;
    setCameraLayer(layer);
}

void EditorViewModel::setCursorLayer(const std::optional<CursorLayer>& layer) {
    EditState next = current;
    next.cursorLayer = layer;
    // The size is clamped to 0.5..2.5, so 3 becomes 2.5. A removed layer stays removed.
    if (next.cursorLayer) next.cursorLayer->size = std::clamp(next.cursorLayer->size, 0.5, 2.5);
    commit(next);
}

void EditorViewModel::setAudioMix(const AudioMixState& mix) {
    EditState next = current;
    // Stores AudioMixState::effective of the given mix, not the mix as passed.
    next.audioMix = AudioMixState::effective(mix);
    commit(next);
}

void EditorViewModel::setCaptionsEnabled(bool enabled) {
    EditState next = current;
    next.captionsEnabled = enabled;
    commit(next);
}

// --- privacy regions ---------------------------------------------------------------------------------------

void EditorViewModel::setPrivacyRegions(const std::vector<PrivacyRegion>& regions) {
    // A draft the finished drag did not commit (its pointer was lost) gives way to this change:
    // left, it would hide the change in the preview and be saved over it later.
    if (draft) {
        draft.reset();
        emit privacyDraftChanged();
    }
    EditState next = current;
    // An empty list is stored as no list at all.
    next.privacyRegions = regions.empty() ? std::nullopt : std::optional<std::vector<PrivacyRegion>>(regions);
    commit(next);
}

// Selecting also shows the privacy editor and ends creation mode. It commits nothing, so only the
// selection and mode signals fire.
void EditorViewModel::selectPrivacyRegion(const std::string& id) {
    selectedPrivacy = id;
    privacyEditorShown = true;
    creatingPrivacy = false;
    emit selectionChanged();
    emit modesChanged();
}

void EditorViewModel::addPrivacyRegion(double x, double y, double width, double height) {
    // The standardized rectangle: a negative size counts from the smaller corner.
    if (width < 0) {
        // For example, x 10 with width -4 becomes x 6 with width 4.
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
    // A zero size, or any NaN or infinity, adds nothing; NaN sizes also fail the greater-than
    // tests.
    if (!(width > 0) || !(height > 0) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) ||
        !std::isfinite(height))
        return;
    PrivacyRegion region;
    region.id = newUuid();
    region.x = x;
    region.y = y;
    region.width = width;
    region.height = height;
    region.mode = PrivacyRegion::Mode::blur;
    region.strength = newPrivacyStrength;
    // The region lasts as long as the segment under the playhead. With no segment there, its start
    // and end keep their defaults.
    if (const std::optional<EditSegment> segment = Timeline::segment(playhead, current.segments)) {
        region.start = segment->start;
        region.end = segment->end;
    }
    std::vector<PrivacyRegion> regions = current.privacyRegions.value_or(std::vector<PrivacyRegion>{});
    regions.push_back(region);
    // setPrivacyRegions commits and drops any draft before the new region is selected.
    setPrivacyRegions(regions);
    selectedPrivacy = region.id;
    creatingPrivacy = false;
    emit selectionChanged();
    emit modesChanged();
}

// Writes the dragged draft over the region with the same id, then clears the draft before
// committing. If that region is gone, the draft is discarded and the list is recommitted
// unchanged. Because setPrivacyRegions then finds no draft, privacyDraftChanged is emitted only
// here.
void EditorViewModel::finishPrivacyDrag() {
    if (!draft) return;
    std::vector<PrivacyRegion> regions = current.privacyRegions.value_or(std::vector<PrivacyRegion>{});
    for (PrivacyRegion& region : regions)
        if (region.id == draft->id) region = *draft;
    draft.reset();
    setPrivacyRegions(regions);
    emit privacyDraftChanged();
}

}  // namespace brivel
