/*
 * Paints the self preview controller's latest composited frame into a Quick item, and repaints
 * whenever the controller reports a new frame or one of the three properties changes. setPreview
 * keeps exactly one frameChanged connection, to the current source. paint fills the item with the
 * picture cropped to its aspect ratio and clipped to a rounded rectangle. In backdrop mode it
 * first blurs the picture, then enlarges and darkens it.
 */
#include "SelfPreviewImage.h"

#include <QPainter>
#include <QPainterPath>

namespace brivel {

SelfPreviewImage::SelfPreviewImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void SelfPreviewImage::setPreview(SelfPreviewController* preview) {
    if (source == preview) return;
    // The old source's connection goes first, so only the new controller triggers repaints; a
    // QPointer source that is destroyed later reads as null in paint.
    disconnect(frames);
    source = preview;
    if (source) frames = connect(source, &SelfPreviewController::frameChanged, this, [this] { update(); });
    emit previewChanged();
    update();
}

void SelfPreviewImage::setBackdrop(bool value) {
    if (asBackdrop == value) return;
    asBackdrop = value;
    emit backdropChanged();
    update();
}

void SelfPreviewImage::setRadius(qreal value) {
    if (qFuzzyCompare(cornerRadius, value)) return;
    cornerRadius = value;
    emit radiusChanged();
    update();
}

void SelfPreviewImage::paint(QPainter* painter) {
    const QRectF area = boundingRect();
    if (!source || !source->hasFrame() || area.isEmpty()) return;
    QImage picture = source->compositedFrame();
    if (asBackdrop) {
        // A cheap soft blur: shrink hard, let the smooth enlargement spread it.
        picture = picture.scaled(picture.size() / 24, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                      .scaled(picture.size() / 6, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    // Worked example: a 1280x720 picture in a 400x400 item fits to 711x400, is centred, and the
    // overflow is clipped; as a backdrop the area counts as 448x448, giving 796x448.
    const QSizeF fitted = QSizeF(picture.size()).scaled(area.size() * (asBackdrop ? 1.12 : 1.0), Qt::KeepAspectRatioByExpanding);
    const QRectF target(area.center().x() - fitted.width() / 2, area.center().y() - fitted.height() / 2, fitted.width(),
                        fitted.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(area, cornerRadius, cornerRadius);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setClipPath(clip);
    painter->drawImage(target, picture);
    // 0.46 * 255 truncates to an alpha of 117.
    if (asBackdrop) painter->fillRect(area, QColor(0, 0, 0, int(0.46 * 255)));
}

}  // namespace brivel
