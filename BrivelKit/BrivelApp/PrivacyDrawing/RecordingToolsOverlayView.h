#pragma once
// One drawing overlay: a frameless window over one display that shows the marks and, while a tool
// is active, takes input: the mouse draws through the controller (press, drag, release; moves
// probe for interface elements with the blur tool), letter keys switch tools, Ctrl+Z undoes,
// Escape, Return and Enter end the tool, Tab gives the keyboard to the toolbar. It draws the blur
// rectangles, the one being dragged, every mark and the hovered element, in its own coordinates,
// so that the user sees what the recorder burns into the video.
//
// It paints with the processor into a buffer the window system shows, and repaints and shows
// only what changed: a stroke being drawn costs the pixels around its newest piece, whatever the
// size of the display. Where it cannot be see-through, its window is cut to marksShape().
//
// `origin` is the window's top-left corner in desktop pixels and `pixelRatio` the display's
// device pixels per window unit. Main thread; holds the controller weakly.

#include "EditModel/Geometry.h"

#include <QPointer>
#include <QRasterWindow>
#include <QRegion>

namespace brivel {

class RecordingToolsController;

class RecordingToolsOverlayView : public QRasterWindow {
    Q_OBJECT

public:
    static constexpr double blurFillAlpha = 0.32;
    static constexpr double pendingBlurFillAlpha = 0.18;

    RecordingToolsOverlayView(RecordingToolsController& controller, QPointF origin, qreal pixelRatio);

    // The overlay's own area in desktop pixels.
    Rect desktopFrame() const;
    Point desktopPoint(QPointF local) const;
    QRectF local(const Rect& desktop) const;
    // Where the marks paint inside `area` (window coordinates), as a region of the window.
    QRegion marksShape(const QRect& area) const;
    // A rectangle of the window that holds everything it paints; empty when it paints nothing.
    QRect marksBounds() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void paintMarks(QPainter& painter) const;

    QPointer<RecordingToolsController> toolsController;
    QPointF origin;
    qreal ratio = 1;
    bool drawing = false;  // the left button went down on the overlay and is still held
};

}  // namespace brivel
