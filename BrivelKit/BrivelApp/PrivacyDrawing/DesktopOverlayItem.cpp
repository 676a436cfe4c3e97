#include "DesktopOverlayItem.h"

#include <QCursor>
#include <QPainter>

#include <cmath>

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
    if (ratio == r || !(r > 0)) return;
    ratio = r;
    emit geometryChanged();
    update();
}

void DesktopOverlayItem::setBackground(QImage still) {
    background = std::move(still);
    update();
}

Point DesktopOverlayItem::desktopPoint(QPointF p) const {
    return {windowOrigin.x() + p.x() * ratio, windowOrigin.y() + p.y() * ratio};
}

QRectF DesktopOverlayItem::local(const Rect& r) const {
    return {(r.minX() - windowOrigin.x()) / ratio, (r.minY() - windowOrigin.y()) / ratio, std::abs(r.width) / ratio,
            std::abs(r.height) / ratio};
}

void DesktopOverlayItem::paintBackground(QPainter& painter) const {
    if (!background.isNull()) painter.drawImage(QRectF(0, 0, width(), height()), background);
}

}  // namespace brivel
