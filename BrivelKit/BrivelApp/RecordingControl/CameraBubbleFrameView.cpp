/*
 * Paints the controller's latest frame into a rounded clip, repainting whenever the controller
 * signals frameChanged. The dark fill is drawn first, so an item without a controller or frame
 * still shows its shape.
 */
#include "CameraBubbleFrameView.h"

#include "CameraPreviewWindowController.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace brivel {

CameraBubbleFrameView::CameraBubbleFrameView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setOpaquePainting(false);
}

void CameraBubbleFrameView::setController(CameraPreviewWindowController* controller) {
    if (source == controller) return;
    // Drops the old controller's connection so its frames no longer repaint this item.
    disconnect(frameConnection);
    source = controller;
    if (controller)
        frameConnection = connect(controller, &CameraPreviewWindowController::frameChanged, this, [this] { update(); });
    emit controllerChanged();
    update();
}

void CameraBubbleFrameView::setCornerRadius(qreal value) {
    if (qFuzzyCompare(radius, value)) return;
    radius = value;
    emit cornerRadiusChanged();
    update();
}

void CameraBubbleFrameView::paint(QPainter* painter) {
    const QRectF bounds = boundingRect();
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->setClipPath(shape);
    painter->fillRect(bounds, QColor(0x19, 0x19, 0x19));
    // source is a QPointer, so a destroyed controller reads as null and only the dark fill
    // remains.
    if (!source || !source->hasFrame()) return;
    const QImage& frame = source->frame();
    // Fill the item, cropping the longer side evenly.
    const double scale = std::max(bounds.width() / frame.width(), bounds.height() / frame.height());
    const QSizeF shown(bounds.width() / scale, bounds.height() / scale);
    const QRectF from((frame.width() - shown.width()) / 2, (frame.height() - shown.height()) / 2, shown.width(),
                      shown.height());
    painter->drawImage(bounds, frame, from);
}

}  // namespace brivel
