#pragma once
// The base of the element picker's panels: a painted item that covers one display and maps
// between its own coordinates and the desktop's pixels. It takes the left button, the pointer's
// moves and the keys (never text input, never Tab focus), and shows a cross-hair pointer.
//
// `origin` is the window's top-left corner in desktop pixels and `pixelRatio` the display's
// device pixels per item unit: a local point p is the desktop point origin + p * ratio. Where no
// compositing manager runs the window cannot be see-through: followDisplay() then shows the
// display as it is under the window, without this application's windows (as a recording has it),
// and keeps it up to date while the item lives; paintBackground() draws it.
//
// Main thread. The display's pictures are grabbed on a stream thread of their own, which the
// item starts and stops (at the latest when it goes away).

#include "EditModel/Geometry.h"
#include "Platform/ScreenCapture.h"

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <mutex>

namespace brivel {

class DesktopOverlayItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QPointF origin READ origin WRITE setOrigin NOTIFY geometryChanged)
    Q_PROPERTY(qreal pixelRatio READ pixelRatio WRITE setPixelRatio NOTIFY geometryChanged)

public:
    explicit DesktopOverlayItem(QQuickItem* parent = nullptr);
    ~DesktopOverlayItem() override;

    QPointF origin() const { return windowOrigin; }
    void setOrigin(QPointF origin);
    qreal pixelRatio() const { return ratio; }
    void setPixelRatio(qreal ratio);
    void setBackground(QImage still);
    // Shows the display's rectangle `frame` (desktop pixels) as it is now and from now on, leaving
    // this process's windows out. False when the display cannot be read (nothing is shown then).
    bool followDisplay(const Rect& frame);

    Point desktopPoint(QPointF local) const;
    QRectF local(const Rect& desktop) const;

signals:
    void geometryChanged();

protected:
    // The still of the display, over the whole item; nothing when there is none.
    void paintBackground(QPainter& painter) const;

private:
    // A picture of the display has come from the stream thread: the newest one is shown.
    void takeDisplayPicture();

    QPointF windowOrigin;
    qreal ratio = 1;
    QImage background;
    std::unique_ptr<ScreenStream> display;  // started by followDisplay()
    std::mutex pictureLock;                 // guards the two below (stream thread and main thread)
    QImage newestPicture;
    bool picturePosted = false;
};

}  // namespace brivel
