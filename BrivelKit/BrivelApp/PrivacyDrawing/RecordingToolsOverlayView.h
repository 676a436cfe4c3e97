#pragma once
// What one overlay shows over its display while the drawing tools are in use, and how it takes
// input: the mouse draws through the controller (press, drag, release; moves probe for interface
// elements with the blur tool), letter keys switch tools, Ctrl+Z undoes, Escape, Return and Enter
// end the tool, Tab gives the keyboard to the toolbar. It draws the blur rectangles, the one
// being dragged, every mark and the hovered element, in its own coordinates, so that the user
// sees what the recorder burns into the video; over the display's still where there is one
// (DesktopOverlayItem). Where its window cannot be see-through, the window is cut to marksShape().
//
// Main thread; holds the controller weakly.

#include "DesktopOverlayItem.h"

#include <QImage>
#include <QRegion>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace brivel {

class RecordingToolsController;

class RecordingToolsOverlayView : public DesktopOverlayItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brivel::RecordingToolsController* controller READ controller WRITE setController NOTIFY controllerChanged)

public:
    static constexpr double blurFillAlpha = 0.32;
    static constexpr double pendingBlurFillAlpha = 0.18;

    explicit RecordingToolsOverlayView(QQuickItem* parent = nullptr);

    RecordingToolsController* controller() const { return toolsController; }
    void setController(RecordingToolsController* controller);

    // The overlay's own area in desktop pixels.
    Rect desktopFrame() const;
    // Where the marks paint inside `area` (item coordinates), as a region of the item.
    QRegion marksShape(const QRect& area) const;

    void paint(QPainter* painter) override;

signals:
    void controllerChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void paintMarks(QPainter& painter) const;

    QPointer<RecordingToolsController> toolsController;
};

}  // namespace brivel
