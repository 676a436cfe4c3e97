/*
 * Implements the overlay base item: it maps between item units and desktop pixels by origin and
 * ratio and can paint a live picture of the display behind it. followDisplay() starts a screen
 * stream whose callback runs on the stream's thread. That callback leaves only the newest picture
 * under pictureLock and queues at most one takeDisplayPicture() call on the main thread. That call
 * moves the picture into background for paintBackground(). The destructor stops the stream before
 * the members it writes are destroyed.
 */
#include "DesktopOverlayItem.h"

#include "Foundation/FileLog.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QCursor>
#include <QPainter>
#include <QPointer>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace brivel {

DesktopOverlayItem::DesktopOverlayItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    setFlag(ItemAcceptsInputMethod, false);
    setFocus(true);
    setActiveFocusOnTab(false);
    setCursor(Qt::CrossCursor);
    setAntialiasing(true);
}

void DesktopOverlayItem::setOrigin(QPointF origin) {
    if (windowOrigin == origin) return;
    windowOrigin = origin;
    emit geometryChanged();
    update();
}

void DesktopOverlayItem::setPixelRatio(qreal r) {
    // "!(r > 0)" also rejects NaN, so every later division by the ratio is by a positive number.
    if (ratio == r || !(r > 0)) return;
    ratio = r;
    emit geometryChanged();
    update();
}

DesktopOverlayItem::~DesktopOverlayItem() {
    // Stopping first ensures no frame callback writes into members that are being destroyed.
    if (display) display->stop();  // nothing arrives after this
}

void DesktopOverlayItem::setBackground(QImage still) {
    background = std::move(still);
    update();
}

bool DesktopOverlayItem::followDisplay(const Rect& frame) {
    // Any earlier stream is stopped before a new one replaces it, so only one feeds the item.
    if (display) display->stop();
    ScreenStreamConfiguration configuration;
    configuration.sourceRect = {static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)),
                                static_cast<int>(std::lround(frame.width)), static_cast<int>(std::lround(frame.height))};
    configuration.framesPerSecond = 15;
    // Leaving this process out keeps the overlay's own windows out of the picture it shows.
    configuration.excludedProcessIDs = {static_cast<std::int64_t>(getpid())};
    display = std::make_unique<ScreenStreamLive>();
    QPointer<DesktopOverlayItem> self(this);
    try {
        display->start(
            configuration,
            [this, self](ScreenFrame frame) {
                if (frame.status != ScreenFrame::Status::complete || !frame.picture) return;
                const AVFrame& f = *frame.picture;
                // BGR0 rows: the 32-bit pixels Qt calls RGB32. Copied, so that the grab's memory goes back.
                QImage picture = QImage(f.data[0], f.width, f.height, f.linesize[0], QImage::Format_RGB32).copy();
                bool post;
                {
                    std::lock_guard lock(pictureLock);
                    newestPicture = std::move(picture);
                    // Only the frame that finds no call pending posts one; later frames just
                    // replace newestPicture until the main thread takes it.
                    post = !std::exchange(picturePosted, true);
                }
                // The queued call runs on the item's thread and is dropped if the item is gone.
                if (post) QMetaObject::invokeMethod(this, [this] { takeDisplayPicture(); }, Qt::QueuedConnection);
            },
            [](const ScreenCaptureError&) {});  // the last picture stays
    } catch (const ScreenCaptureError& error) {
        FileLog::log(std::string("DesktopOverlayItem.followDisplay: the display cannot be read: ") + error.what());
        // A stream that failed to start is dropped, so the destructor has nothing to stop.
        display.reset();
        return false;
    }
    display->tickNow();  // the first picture now, not a period away
    return true;
}

void DesktopOverlayItem::takeDisplayPicture() {
    QImage picture;
    {
        std::lock_guard lock(pictureLock);
        picture = std::move(newestPicture);
        newestPicture = QImage();
        // Clearing the flag under the lock lets the next frame post a new call.
        picturePosted = false;
    }
    if (!picture.isNull()) setBackground(std::move(picture));
}

Point DesktopOverlayItem::desktopPoint(QPointF p) const {
    // With origin (1920, 0) and ratio 2, the local point (10, 5) is the desktop point (1940, 10).
    return {windowOrigin.x() + p.x() * ratio, windowOrigin.y() + p.y() * ratio};
}

QRectF DesktopOverlayItem::local(const Rect& r) const {
    // This is the inverse of desktopPoint(). minX() and abs() accept a rectangle with a negative
    // width or height: (1940, 10, 100, 50) maps to (10, 5, 50, 25).
    return {(r.minX() - windowOrigin.x()) / ratio, (r.minY() - windowOrigin.y()) / ratio, std::abs(r.width) / ratio,
            std::abs(r.height) / ratio};
}

void DesktopOverlayItem::paintBackground(QPainter& painter) const {
    if (!background.isNull()) painter.drawImage(QRectF(0, 0, width(), height()), background);
}

}  // namespace brivel
