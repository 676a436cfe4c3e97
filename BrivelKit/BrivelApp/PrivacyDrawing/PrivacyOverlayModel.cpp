/*
 * Turns the editor's privacy regions into geometry for the overlay's QML and turns the overlay's
 * gestures back into editor calls. Regions are held as fractions of the recorded image;
 * imageRect() and videoRect() map them into overlay points at the current playhead, and regions()
 * and handles() publish the results as variant maps. A resize or move snapshots the region in
 * `original` on its first dragRegion call, applies each new total translation to that snapshot
 * through dragged(), and publishes it as the editor's draft until endDrag or commitDraft finishes
 * the drag. A rubber band lives only in `band` until its release adds a region.
 */
#include "PrivacyOverlayModel.h"

#include "EditModel/PrivacyEditingMath.h"
#include "EditModel/Timeline.h"
#include "RenderEngine/FrameLayout.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace brivel {

PrivacyOverlayModel::PrivacyOverlayModel(QObject* parent) : QObject(parent) {}

PrivacyOverlayModel::~PrivacyOverlayModel() = default;

void PrivacyOverlayModel::setEditor(EditorViewModel* editor) {
    if (model == editor) return;
    // All connections from the old editor to this object are dropped, so a swap never leaves two
    // editors driving `changed`.
    if (model) disconnect(model, nullptr, this, nullptr);
    model = editor;
    if (model) {
        for (auto signal : {&EditorViewModel::stateChanged, &EditorViewModel::playheadEditedChanged,
                            &EditorViewModel::selectionChanged, &EditorViewModel::modesChanged,
                            &EditorViewModel::privacyDraftChanged}) {
            connect(model, signal, this, &PrivacyOverlayModel::changed);
        }
    }
    emit editorChanged();
    emit changed();
}

void PrivacyOverlayModel::setPlayer(PlayerController* player) {
    // No equality check: each call emits, since the player shares the editor's notify signal.
    playback = player;
    emit editorChanged();
}

void PrivacyOverlayModel::setWidth(double width) {
    // Non-finite sizes become 0, so the later lround calls always get a finite value.
    overlayWidth = std::isfinite(width) ? width : 0;
    emit changed();
}

void PrivacyOverlayModel::setHeight(double height) {
    overlayHeight = std::isfinite(height) ? height : 0;
    emit changed();
}

double PrivacyOverlayModel::playheadSource() const {
    if (!model) return 0;
    // The edited playhead is mapped back through the segments to a time in the source recording,
    // which is what region activity is measured in.
    return Timeline::sourceTime(model->playheadEdited(), model->state().segments);
}

Rect PrivacyOverlayModel::videoRect() const {
    if (!model) return {};
    // The overlay size is rounded to whole points before the layout is computed.
    const FrameLayout layout = LayoutMath::frameLayout(playheadSource(), model->state(),
                                                       static_cast<int>(std::lround(overlayWidth)),
                                                       static_cast<int>(std::lround(overlayHeight)));
    return layout.videoRect;
}

Rect PrivacyOverlayModel::imageRect() const {
    if (!model) return {};
    const FrameLayout layout = LayoutMath::frameLayout(playheadSource(), model->state(),
                                                       static_cast<int>(std::lround(overlayWidth)),
                                                       static_cast<int>(std::lround(overlayHeight)));
    const ProjectManifest& manifest = model->manifest();
    // The layout math is told to fill only for camera-only recordings.
    const bool fill = manifest.recordingMode && *manifest.recordingMode == RecordingMode::cameraOnly;
    return PrivacyEditingMath::imageRect(layout.videoRect, {double(manifest.width), double(manifest.height)},
                                         layout.zoomScale, layout.zoomOffset, fill);
}

QRectF PrivacyOverlayModel::videoRectForQml() const {
    const Rect r = videoRect();
    return {r.x, r.y, r.width, r.height};
}

QRectF PrivacyOverlayModel::rubberBandForQml() const {
    if (!band) return {};
    return {band->x, band->y, band->width, band->height};
}

QVariantList PrivacyOverlayModel::regions() const {
    QVariantList list;
    if (!model) return list;
    const Rect video = videoRect();
    const Rect image = imageRect();
    const double source = playheadSource();
    const std::vector<PrivacyRegion> all = model->previewPrivacyRegions();
    const auto& selectedID = model->selectedPrivacyRegionID();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const PrivacyRegion& r = all[i];
        if (!r.isActive(source)) continue;
        // Fractions scale into the image: with the image at x 100 and 800 wide, a region at x 0.25
        // starts at 100 + 200 = 300.
        const Rect full{image.minX() + r.x * image.width, image.minY() + r.y * image.height, r.width * image.width,
                        r.height * image.height};
        const std::optional<Rect> visible = full.intersection(video);
        // Regions wholly outside the video are skipped, but `number` still counts over the whole
        // list, so numbers can have gaps.
        if (!visible) continue;
        const bool selected = selectedID && *selectedID == r.id;
        QVariantList handles;
        if (selected) {
            for (int corner = 0; corner < 4; ++corner) {
                const double x = (corner == 1 || corner == 3) ? full.maxX() : full.minX();
                const double y = (corner == 2 || corner == 3) ? full.maxY() : full.minY();
                // A corner more than one point outside the video gets no handle in this list.
                if (x < video.minX() - 1 || x > video.maxX() + 1 || y < video.minY() - 1 || y > video.maxY() + 1) continue;
                handles.append(QVariantMap{{"corner", corner}, {"x", x}, {"y", y}});
            }
        }
        list.append(QVariantMap{{"id", QString::fromStdString(r.id)},
                                {"number", static_cast<int>(i + 1)},
                                {"x", visible->x},
                                {"y", visible->y},
                                {"width", visible->width},
                                {"height", visible->height},
                                {"selected", selected},
                                {"handles", handles}});
    }
    return list;
}

QVariantList PrivacyOverlayModel::handles() const {
    QVariantList list;
    if (!model || isCreating()) return list;
    const std::optional<std::string>& selectedID = model->selectedPrivacyRegionID();
    if (!selectedID) return list;
    // The selected region is looked for among the shown ones, so a region inactive at the playhead
    // gives no handles.
    for (const QVariant& shown : regions()) {
        const QVariantMap region = shown.toMap();
        if (region["id"].toString().toStdString() != *selectedID) continue;
        // All four corners, those outside the video hidden: a corner dragged out of sight keeps
        // its item, and with it the drag.
        QVariantList inside = region["handles"].toList();
        for (const PrivacyRegion& r : model->previewPrivacyRegions()) {
            if (r.id != *selectedID) continue;
            const Rect image = imageRect();
            const Rect full{image.minX() + r.x * image.width, image.minY() + r.y * image.height,
                            r.width * image.width, r.height * image.height};
            for (int corner = 0; corner < 4; ++corner) {
                bool visible = false;
                // A corner is shown when regions() gave it a handle, that is when it lies inside
                // the video.
                for (const QVariant& h : inside) visible = visible || h.toMap()["corner"].toInt() == corner;
                list.append(QVariantMap{{"id", region["id"]},
                                        {"corner", corner},
                                        {"x", (corner == 1 || corner == 3) ? full.maxX() : full.minX()},
                                        {"y", (corner == 2 || corner == 3) ? full.maxY() : full.minY()},
                                        {"shown", visible}});
            }
        }
    }
    return list;
}

Rect PrivacyOverlayModel::selection(Point start, Point now, const Rect& video, const Rect& image) {
    // Spanning with min and absolute difference makes a drag in any direction give the same
    // rectangle.
    const Rect spanned{std::min(start.x, now.x), std::min(start.y, now.y), std::fabs(now.x - start.x),
                       std::fabs(now.y - start.y)};
    const std::optional<Rect> inVideo = spanned.intersection(video);
    // No overlap with the video or with the image gives an empty Rect, which drawBand then rejects
    // as too small.
    if (!inVideo) return {};
    return inVideo->intersection(image).value_or(Rect{});
}

PrivacyRegion PrivacyOverlayModel::dragged(const PrivacyRegion& o, int corner, double dx, double dy) {
    PrivacyRegion r = o;
    // Non-finite deltas count as no movement.
    if (!std::isfinite(dx)) dx = 0;
    if (!std::isfinite(dy)) dy = 0;
    const double nx = std::max(o.x + dx, 0.0);
    const double ny = std::max(o.y + dy, 0.0);
    if (corner < 0 || corner > 3) {
        // A move keeps the size and clamps the origin to [0, 1 − size]: x 0.7 and width 0.2
        // dragged by 0.2 gives x 0.8.
        r.x = std::min(nx, 1 - o.width);
        r.y = std::min(ny, 1 - o.height);
        return r;
    }
    if (corner == 1 || corner == 3) {
        // Dragging a right corner moves only the right edge, keeping at least minimumFraction of
        // width and stopping at the image's edge.
        r.width = std::min(std::max(o.width + dx, minimumFraction), 1 - o.x);
    } else {
        // Dragging a left corner keeps the right edge fixed: x 0.2 and width 0.3 dragged by 0.35
        // stops at x 0.49, width 0.01.
        r.x = std::min(nx, o.x + o.width - minimumFraction);
        r.width = o.x + o.width - r.x;
    }
    if (corner == 2 || corner == 3) {
        r.height = std::min(std::max(o.height + dy, minimumFraction), 1 - o.y);
    } else {
        r.y = std::min(ny, o.y + o.height - minimumFraction);
        r.height = o.y + o.height - r.y;
    }
    return r;
}

void PrivacyOverlayModel::drawBand(double x0, double y0, double x1, double y1, bool finished) {
    if (!model) return;
    const Rect image = imageRect();
    const Rect picked = selection({x0, y0}, {x1, y1}, videoRect(), image);
    if (!finished) {
        // Playback pauses while a band is drawn, so the frame under it stays put.
        if (playback) playback->pause();
        band = picked;
        emit changed();
        return;
    }
    band.reset();
    emit changed();
    // A band under four points in either direction is dropped without adding a region.
    if (picked.width >= minimumBand && picked.height >= minimumBand) {
        const Rect fractions = PrivacyEditingMath::normalized(picked, image);
        model->addPrivacyRegion(fractions.x, fractions.y, fractions.width, fractions.height);
    }
}

void PrivacyOverlayModel::selectRegion(const QString& id) {
    // Clicks on regions are ignored while the editor is drawing a new one.
    if (!model || model->isCreatingPrivacy()) return;
    if (playback) playback->pause();
    model->selectPrivacyRegion(id.toStdString());
}

void PrivacyOverlayModel::dragRegion(const QString& id, int corner, double dx, double dy) {
    if (!model || model->isCreatingPrivacy()) return;
    // Only the first call of a drag finds the region by id; later calls reuse that snapshot, as dx
    // and dy are totals since the drag began.
    if (!original) {
        for (const PrivacyRegion& r : model->previewPrivacyRegions()) {
            if (r.id == id.toStdString()) original = r;
        }
        // An id that no preview region has ends the call with nothing changed.
        if (!original) return;
        if (playback) playback->pause();
        model->selectPrivacyRegion(original->id);
    }
    const Rect image = imageRect();
    // The negated tests also return for a NaN image size, so the division below never uses a zero
    // or NaN divisor.
    if (!(image.width > 0) || !(image.height > 0)) return;
    model->setPrivacyDraft(dragged(*original, corner, dx / image.width, dy / image.height));
}

void PrivacyOverlayModel::endDrag() {
    if (model) model->finishPrivacyDrag();
    // Clearing the snapshot lets the next drag capture the region afresh.
    original.reset();
}

void PrivacyOverlayModel::commitDraft() {
    original.reset();
    band.reset();
    // The band and snapshot are always dropped, but the editor is asked to finish only when a
    // draft exists.
    if (!model || !model->privacyDraft()) return;
    model->finishPrivacyDrag();
}

}  // namespace brivel
