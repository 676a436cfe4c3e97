/*
 * Backs the zoom lane in QML: turns the edit's zoom regions into badge maps and handles two kinds
 * of drag. Dragging a badge moves or resizes its region from a copy taken when the drag began, so
 * each update applies the whole offset from the start rather than adding up steps. Dragging the
 * empty lane scrubs the playhead until the pointer has gone createMinDragPx. From then on it draws
 * a rubber band that becomes a new region on release. changed is emitted on layout and selection
 * changes and on each rubber-band update.
 */
#include "ZoomLaneModel.h"

#include "TimelineViewModel.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "EditModel/Timeline.h"
#include "EditModel/ZoomDragMath.h"

#include <algorithm>
#include <cmath>

namespace brivel {

namespace {

// How long a region shows on the edited timeline: its badge's length in seconds.
double editedLength(const ZoomRegion& region, const std::vector<EditSegment>& segments) {
    // Regions are stored in source seconds; the edited span is absent when the whole region is
    // cut, which gives 0.
    const std::optional<TimeRange> shown = Timeline::editedSpan({region.startTime, region.endTime}, segments);
    return shown ? shown->end - shown->start : 0;
}

}  // namespace

// Parented to the timeline, so it is destroyed with it.
ZoomLaneModel::ZoomLaneModel(TimelineViewModel& timeline) : QObject(&timeline), timeline(timeline) {
    connect(&timeline, &TimelineViewModel::layoutChanged, this, &ZoomLaneModel::changed);
    connect(&timeline.editor(), &EditorViewModel::selectionChanged, this, &ZoomLaneModel::changed);
}

QVariantList ZoomLaneModel::badges() const {
    QVariantList list;
    const EditState& state = timeline.editor().state();
    const auto& selected = timeline.editor().selectedZoomRegionID();
    for (const auto& item : timeline.geometry().zoomBadgeRects(state.zoomRegions, state.segments, badgeHeight)) {
        auto region = std::find_if(state.zoomRegions.begin(), state.zoomRegions.end(),
                                   [&](const ZoomRegion& r) { return r.id == item.id; });
        // A badge whose region is no longer in the state is skipped.
        if (region == state.zoomRegions.end()) continue;
        // The badge is narrowed by segmentGapInset on each side, kept at least 2 wide, and centred
        // on its cell.
        const double w = std::max(2.0, item.rect.width - 2 * segmentGapInset);
        QVariantMap badge;
        badge["id"] = QString::fromStdString(item.id);
        badge["x"] = item.rect.midX() - w / 2;
        badge["width"] = w;
        badge["selected"] = selected == item.id;
        // Narrow badges get an empty label.
        badge["label"] = w >= durationLabelMinWidth
                             ? BrivelL10n::format("timeline.seconds", {editedLength(*region, state.segments)})
                             : QString();
        list.push_back(badge);
    }
    return list;
}

double ZoomLaneModel::rubberBandX() const {
    // Both rubber-band values are 0 when no band is being drawn.
    if (!creating || !createStart || !createCurrent) return 0;
    return std::min(*createStart, *createCurrent);
}

double ZoomLaneModel::rubberBandWidth() const {
    if (!creating || !createStart || !createCurrent) return 0;
    // At least 1 wide, so the band shows from its first update.
    return std::max(1.0, std::abs(*createCurrent - *createStart));
}

void ZoomLaneModel::select(const QString& id) { timeline.editor().setSelectedZoomRegionID(id.toStdString()); }

double ZoomLaneModel::delta(double startX, double currentX) const {
    const TimelineGeometry g = timeline.geometry();
    // The offset is in edited seconds: the difference between the times under the two x positions.
    return g.editedTime(currentX) - g.editedTime(startX);
}

void ZoomLaneModel::regionDragChanged(const QString& id, Part part, double startX, double currentX) {
    EditorViewModel& editor = timeline.editor();
    const std::string key = id.toStdString();
    // The first update of a drag, or one on a different region, copies the region as it stands and
    // selects it; later updates start from that copy, so offsets never add up.
    if (!dragStartRegion || dragStartRegion->id != key) {
        const auto& regions = editor.state().zoomRegions;
        auto it = std::find_if(regions.begin(), regions.end(), [&](const ZoomRegion& r) { return r.id == key; });
        if (it == regions.end()) return;  // removed meanwhile
        dragStartRegion = *it;
        editor.setSelectedZoomRegionID(key);
    }
    const ZoomRegion& s = *dragStartRegion;
    const auto& segments = editor.state().segments;
    const double d = delta(startX, currentX);
    // The body moves both ends; the leading or trailing edge moves one end and keeps at least
    // minimumLength.
    const ZoomDragMath::Span span =
        part == Part::body      ? ZoomDragMath::move(s.startTime, s.endTime, d, segments)
        : part == Part::leading ? ZoomDragMath::resizeStart(s.startTime, s.endTime, d, segments, minimumLength)
                                : ZoomDragMath::resizeEnd(s.startTime, s.endTime, d, segments, minimumLength);
    editor.updateZoomRegion(key, [&](ZoomRegion& r) {
        r.startTime = span.startTime;
        r.endTime = span.endTime;
    });
}

// Clearing the copy makes the next drag take a fresh one.
void ZoomLaneModel::regionDragEnded() { dragStartRegion.reset(); }

void ZoomLaneModel::laneDragChanged(double startX, double currentX) {
    TimelinePlayer& player = timeline.player();
    // Once the pointer has gone the threshold, the drag creates a region from then on; a scrub
    // under way ends, and playback resumes if it was playing.
    if (!creating && std::abs(currentX - startX) >= createMinDragPx) {
        creating = true;
        if (scrubbing) {
            scrubbing = false;
            if (wasPlayingBeforeScrub) player.play();
        }
    }
    if (creating) {
        // The band runs from the drag's start to the pointer, in lane x.
        createStart = startX;
        createCurrent = currentX;
        emit changed();
        return;
    }
    // The first scrub update remembers whether playback was running and pauses it.
    if (!scrubbing) {
        scrubbing = true;
        wasPlayingBeforeScrub = player.isPlaying();
        if (wasPlayingBeforeScrub) player.pause();
    }
    player.seek(timeline.geometry().editedTime(currentX), false);
}

void ZoomLaneModel::laneDragEnded(double startX, double endX) {
    const TimelineGeometry g = timeline.geometry();
    if (creating) {
        const auto& segments = timeline.editor().state().segments;
        // Both ends go from lane x to edited time and then to source time, since regions are
        // stored in source seconds; min and max make a leftward drag give a forward region.
        const double a = Timeline::sourceTime(g.editedTime(startX), segments);
        const double b = Timeline::sourceTime(g.editedTime(endX), segments);
        // The band is cleared and changed emitted before the region is created.
        creating = false;
        createStart.reset();
        createCurrent.reset();
        emit changed();
        timeline.editor().createZoomRegion(std::min(a, b), std::max(a, b));
        return;
    }
    // A plain scrub ends with a last seek, resumes playback if it had been running, and clears the
    // zoom selection.
    timeline.player().seek(g.editedTime(endX), true);
    scrubbing = false;
    if (wasPlayingBeforeScrub) timeline.player().play();
    timeline.editor().setSelectedZoomRegionID(std::nullopt);
}

}  // namespace brivel
