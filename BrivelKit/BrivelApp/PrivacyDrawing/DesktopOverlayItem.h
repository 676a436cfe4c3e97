#pragma once
// The base of the element picker's panels: a painted item that covers one display and maps
// between its own coordinates and the desktop's pixels. It takes the left button, the pointer's
// moves and the keys (never text input, never Tab focus), and shows a cross-hair pointer.
//
// `origin` is the window's top-left corner in desktop pixels and `pixelRatio` the display's
// device pixels per item unit: a local point p is the desktop point origin + p * ratio. Where no
// compositing manager runs, `background` holds a still of the display taken before the window
// appeared (the window cannot be see-through there); paintBackground() draws it.
//
// Main thread.

#include "EditModel/Geometry.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace brivel {

class DesktopOverlayItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QPointF origin READ origin WRITE setOrigin NOTIFY geometryChanged)
    Q_PROPERTY(qreal pixelRatio READ pixelRatio WRITE setPixelRatio NOTIFY geometryChanged)

public:
    explicit DesktopOverlayItem(QQuickItem* parent = nullptr);

    QPointF origin() const { return windowOrigin; }
    void setOrigin(QPointF origin);
    qreal pixelRatio() const { return ratio; }
    void setPixelRatio(qreal ratio);
    void setBackground(QImage still);

    Point desktopPoint(QPointF local) const;
    QRectF local(const Rect& desktop) const;

signals:
    void geometryChanged();

protected:
    // The still of the display, over the whole item; nothing when there is none.
    void paintBackground(QPainter& painter) const;

private:
    QPointF windowOrigin;
    qreal ratio = 1;
    QImage background;
};

}  // namespace brivel
