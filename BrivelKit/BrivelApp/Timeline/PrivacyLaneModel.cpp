/*
 * Turns the editor's preview privacy regions into lane rows through the timeline's geometry, and
 * turns taps and drags into selection, drafts and seeks on the editor and player. A drag keeps the
 * region as first seen in `original`. Each dragChanged rebuilds the draft from it and the drag's
 * total translation, and dragEnded or finishPendingDrag commits the draft and clears `original`,
 * so the next drag starts from the region as stored.
 */
#include "PrivacyLaneModel.h"
#include "BrivelApp/AppCore/BrivelL10n.h"

#include "TimelineViewModel.h"

#include "EditModel/Timeline.h"

#include <algorithm>

namespace brivel {

PrivacyLaneModel::PrivacyLaneModel(TimelineViewModel& timeline) : QObject(&timeline), timeline(timeline) {
    // Each of these can move, add or restyle a bar, so each re-publishes the rows.
    connect(&timeline, &TimelineViewModel::layoutChanged, this, &PrivacyLaneModel::changed);
    connect(&timeline.editor(), &EditorViewModel::selectionChanged, this, &PrivacyLaneModel::changed);
    connect(&timeline.editor(), &EditorViewModel::privacyDraftChanged, this, &PrivacyLaneModel::changed);
}

PrivacyLaneModel::~PrivacyLaneModel() = default;

QVariantList PrivacyLaneModel::rows() const {
    QVariantList list;
    const EditorViewModel& editor = timeline.editor();
    const auto& segments = editor.state().segments;
    const TimelineGeometry g = timeline.geometry();
    const auto regions = editor.previewPrivacyRegions();
    for (std::size_t i = 0; i < regions.size(); ++i) {
        const PrivacyRegion& region = regions[i];
        const std::optional<TimeRange> shown =
            Timeline::editedSpan({region.start, region.end.value_or(editor.manifest().durationSeconds)}, segments);
        const double s = shown ? shown->start : Timeline::editedTime(region.start, segments);
        const double e = shown ? shown->end : s;
        const double w = g.x(e) - g.x(s);
        QVariantMap row;
        row["id"] = QString::fromStdString(region.id);
        row["number"] = static_cast<int>(i + 1);
        row["hasBar"] = e > s;
        row["x"] = g.x(s);
        // The drawn width is at least 30 points even for a short region, while the label test
        // below uses the true width w.
        row["width"] = std::max(w, minimumBarWidth);
        row["selected"] = editor.selectedPrivacyRegionID() == region.id;
        row["label"] = w > labelThreshold
                           ? BrivelL10n::format(QStringLiteral("timeline.privacyBarLabel"), {static_cast<int>(i + 1), e - s})
                           : QString();
        list.push_back(row);
    }
    return list;
}

double PrivacyLaneModel::minimumLength() const {
    const int fps = timeline.editor().manifest().fps;
    // One frame's length, e.g. 1/30 s at 30 fps. An fps below 2, including 0, counts as 1, giving
    // 1 s.
    return 1.0 / (fps < 2 ? 1 : fps);
}

void PrivacyLaneModel::tap(const QString& id) {
    EditorViewModel& editor = timeline.editor();
    const auto regions = editor.previewPrivacyRegions();
    auto it = std::find_if(regions.begin(), regions.end(),
                           [&](const PrivacyRegion& r) { return r.id == id.toStdString(); });
    if (it == regions.end()) return;
    timeline.player().pause();
    editor.selectPrivacyRegion(it->id);
    // A precise seek to the region's start as mapped onto the edited timeline.
    timeline.player().seek(Timeline::editedTime(it->start, editor.state().segments), true);
}

void PrivacyLaneModel::dragChanged(const QString& id, Drag drag, double translationX) {
    EditorViewModel& editor = timeline.editor();
    const auto& segments = editor.state().segments;
    // First call of a drag: the region is captured here. Every later delta is applied to this
    // copy, so the deltas do not add up.
    if (!original) {
        const auto regions = editor.previewPrivacyRegions();
        auto it = std::find_if(regions.begin(), regions.end(),
                               [&](const PrivacyRegion& r) { return r.id == id.toStdString(); });
        if (it == regions.end()) return;
        original = *it;
        timeline.player().pause();
        editor.selectPrivacyRegion(it->id);
    }
    const TimelineGeometry g = timeline.geometry();
    // Points to seconds. With 600 s drawn over 1200 points, a 60-point drag is 30 s. A width below
    // 1 counts as 1, which keeps the division finite.
    const double delta = g.editedDuration * (translationX / std::max(g.width, 1.0));
    const double minimum = minimumLength();
    const auto kind = drag == Drag::move    ? PrivacyEditingMath::TimeDrag::move
                      : drag == Drag::start ? PrivacyEditingMath::TimeDrag::start
                                            : PrivacyEditingMath::TimeDrag::end;
    const PrivacyRegion draft = PrivacyEditingMath::timing(*original, kind, delta, segments, minimum);
    editor.setPrivacyDraft(draft);
    const std::optional<TimeRange> shown =
        Timeline::editedSpan({draft.start, draft.end.value_or(editor.manifest().durationSeconds)}, segments);
    const double s = shown ? shown->start : Timeline::editedTime(draft.start, segments);
    const double e = shown ? shown->end : s;
    // A fast seek to the edge being changed. For the end, it lands one minimum length before it,
    // but never before the start.
    timeline.player().seek(drag == Drag::end ? std::max(s, e - minimum) : s, false);
}

void PrivacyLaneModel::dragEnded() {
    EditorViewModel& editor = timeline.editor();
    // The draft is committed before `original` is cleared. Then a precise seek goes to the
    // editor's edited playhead.
    editor.finishPrivacyDrag();
    original.reset();
    timeline.player().seek(editor.playheadEdited(), true);
}

void PrivacyLaneModel::finishPendingDrag() {
    // With no draft out there is nothing to commit. Unlike dragEnded, this does no seek.
    if (!timeline.editor().privacyDraft()) return;
    timeline.editor().finishPrivacyDrag();
    original.reset();
}

}  // namespace brivel
