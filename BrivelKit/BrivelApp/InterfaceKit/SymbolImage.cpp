/*
 * Paints a named symbol as a tinted raster. Each setter ignores an unchanged value; otherwise it
 * stores the value, schedules a repaint with update() and emits its signal. paint renders the
 * weighted SVG from SymbolIcons into an image sized in device pixels, recolours its coverage with
 * the tint, and draws it at the item's origin.
 */
#include "BrivelApp/InterfaceKit/SymbolImage.h"

#include "BrivelApp/InterfaceKit/SymbolIcons.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

#include <cmath>

namespace brivel {

SymbolImage::SymbolImage(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // Starts at the default glyphSize, so an item given no width or height lays out as a square of
    // that size.
    setImplicitSize(glyphSize, glyphSize);
}

void SymbolImage::setName(const QString& name) {
    if (name == symbolName) return;
    symbolName = name;
    update();
    emit nameChanged();
}

void SymbolImage::setColor(const QColor& color) {
    if (color == tint) return;
    tint = color;
    update();
    emit colorChanged();
}

void SymbolImage::setSize(qreal size) {
    // Written as !(size >= 0) and not as size < 0 because NaN fails every comparison and would
    // otherwise get through.
    if (!(size >= 0) || size == glyphSize) return;  // NaN and negative sizes are refused
    glyphSize = size;
    setImplicitSize(size, size);
    update();
    emit sizeChanged();
}

void SymbolImage::setWeight(int weight) {
    if (weight == fontWeight) return;
    fontWeight = weight;
    update();
    emit weightChanged();
}

// Checks for the file again on each read; it is notified by nameChanged because only the name
// decides it.
bool SymbolImage::found() const { return SymbolIcons::contains(symbolName); }

void SymbolImage::paint(QPainter* painter) {
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // Rounds up so that a fractional size still covers the item: a 12.5-point item at ratio 2 gets
    // 25 pixels, and at ratio 1.5 it gets ceil(18.75) = 19.
    const QSize pixels(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    // A zero width or height leaves nothing to draw.
    if (pixels.isEmpty()) return;

    // Draw the black icon, then keep its coverage and replace its colour by the tint.
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QSvgRenderer renderer(SymbolIcons::svg(symbolName, fontWeight));
        QPainter imagePainter(&image);
        imagePainter.setRenderHint(QPainter::Antialiasing);
        renderer.setAspectRatioMode(Qt::KeepAspectRatio);
        renderer.render(&imagePainter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        // SourceIn keeps the tint only where the rendered icon has alpha, scaled by that alpha, so
        // antialiased edges keep their coverage in the new colour.
        imagePainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        imagePainter.fillRect(image.rect(), tint);
    }
    // With the ratio set on the image, drawImage scales the device-sized image back down to the
    // item's logical size.
    image.setDevicePixelRatio(ratio);
    painter->drawImage(QPointF(0, 0), image);
}

}  // namespace brivel
