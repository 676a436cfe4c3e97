/*
 * Paints the filmstrip lane. Each segment cell in view gets a rounded clip and a background, then
 * the planned slot pictures from the cache, falling back to the nearest cached picture. A paint
 * with missing pictures restarts a single-shot timer on the GUI thread. When it fires,
 * requestMissing drops queued jobs and requests the uncached slots in view. follow repaints on
 * layout or filmstrip changes and asks the timeline for its filmstrip track.
 */
#include "FilmstripLaneItem.h"

#include "BrivelApp/InterfaceKit/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <cmath>
#include <map>

namespace brivel {

namespace {

// A 16:9 slot at the lane's height; a lane 54 high would give 96.
constexpr double thumbnailWidth = TimelineViewModel::segmentTrackHeight * 16 / 9;

}  // namespace

FilmstripLaneItem::FilmstripLaneItem(QQuickItem* parent) : TimelineLaneItem(parent) {
    // Each paint with missing pictures restarts the timer, so requests go out once misses stop for
    // requestDelayMs.
    requestTimer.setSingleShot(true);
    requestTimer.setInterval(requestDelayMs);
    connect(&requestTimer, &QTimer::timeout, this, &FilmstripLaneItem::requestMissing);
}

void FilmstripLaneItem::follow(TimelineViewModel& timeline) {
    connections << connect(&timeline, &TimelineViewModel::layoutChanged, this, [this] { update(); });
    connections << connect(&timeline, &TimelineViewModel::filmstripChanged, this, [this] { update(); });
    timeline.ensureFilmstripTrack();
}

QSize FilmstripLaneItem::pixels(double slotWidth) const {
    const double ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Device pixels, at least one each way so a request never has an empty size: a 96-wide slot at
    // ratio 2 gives 192.
    return QSize(std::max(1, static_cast<int>(std::ceil(slotWidth * ratio))),
                 std::max(1, static_cast<int>(std::ceil(TimelineViewModel::segmentTrackHeight * ratio))));
}

void FilmstripLaneItem::paint(QPainter* painter) {
    if (!model) return;
    const TimelineGeometry geometry = model->geometry();
    const auto& segments = model->editor().state().segments;
    const double h = TimelineViewModel::segmentTrackHeight;
    const auto strips = FilmstripPlan::thumbnails(segments, geometry, h, thumbnailWidth, model->player().screenLeadIn());
    std::map<std::string, const FilmstripPlan::SegmentStrip*> byId;
    for (const auto& strip : strips) byId[strip.segmentID] = &strip;
    FilmstripCacheLive& cache = model->filmstrip();
    // Without a screen track, cells get only their background.
    const bool hasPictures = cache.track().has_value();
    bool missing = false;

    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    for (const auto& cell : geometry.segmentRects(segments, h)) {
        const double w = std::max(1.0, cell.rect.width - 2 * TimelineViewModel::segmentGapInset);
        // Centred in the cell and moved left by the scroll offset.
        const QRectF area(cell.rect.midX() - w / 2 - offset, 0, w, h);
        if (area.right() < 0 || area.left() > width()) continue;
        QPainterPath clip;
        clip.addRoundedRect(area, 8, 8);
        painter->save();
        painter->setClipPath(clip);
        painter->fillRect(area, Theme::Light::line());
        auto strip = byId.find(cell.id);
        if (hasPictures && strip != byId.end()) {
            for (const auto& slot : strip->second->thumbnails) {
                // The slot's x is measured from the cell's left edge.
                const QRectF target(area.left() + (slot.x - cell.rect.minX()), 0, slot.width, h);
                if (target.right() < 0 || target.left() > width()) continue;
                const QSize size = pixels(slot.width);
                const QImage image = cache.cachedImage(slot.fileTime, size);
                if (!image.isNull()) {
                    painter->drawImage(target, image);
                } else {
                    missing = true;
                    // Until its own picture comes, the nearest one at its natural width, cut at
                    // the slot's end: the strip does not go blank while a trim moves every slot.
                    const QImage near = cache.nearestImage(slot.fileTime, size.height());
                    if (!near.isNull()) {
                        const double ratio = double(near.height()) / h;
                        painter->save();
                        painter->setClipRect(target, Qt::IntersectClip);
                        painter->drawImage(QRectF(target.left(), 0, near.width() / ratio, h), near);
                        painter->restore();
                    }
                }
                // A one-pixel line at each slot's right edge parts neighbouring pictures.
                painter->fillRect(QRectF(target.right() - 1, 0, 1, h), Theme::Light::line());
            }
        }
        painter->restore();
    }
    // paint() runs on the render thread while the GUI thread waits: the timer is started there.
    if (missing) QMetaObject::invokeMethod(this, [this] { requestTimer.start(); }, Qt::QueuedConnection);
}

void FilmstripLaneItem::requestMissing() {
    if (!model) return;
    const TimelineGeometry geometry = model->geometry();
    const auto& segments = model->editor().state().segments;
    FilmstripCacheLive& cache = model->filmstrip();
    // Slots far apart on a long timeline need no exact picture: a key frame within half a
    // slot's time is as good and far cheaper.
    const double tolerance = geometry.isDegenerate() ? 0 : thumbnailWidth / geometry.width * geometry.editedDuration / 2;
    // Slots scrolled out of view no longer hold places in the queue ahead of those now shown.
    cache.dropPending();
    for (const auto& strip : FilmstripPlan::thumbnails(segments, geometry, TimelineViewModel::segmentTrackHeight,
                                                       thumbnailWidth, model->player().screenLeadIn())) {
        // Right to left: the cache serves the newest request first, so the left of the view comes first.
        for (auto slot = strip.thumbnails.rbegin(); slot != strip.thumbnails.rend(); ++slot) {
            // Only slots overlapping the visible range from offset to offset plus width are asked
            // for.
            if (slot->x + slot->width < offset || slot->x > offset + width()) continue;
            if (cache.cachedImage(slot->fileTime, pixels(slot->width)).isNull())
                cache.request(slot->fileTime, pixels(slot->width), tolerance);
        }
    }
}

}  // namespace brivel
