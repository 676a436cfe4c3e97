#pragma once
// Where the floating cards beside the camera bubble go: the camera background picker next to the
// bubble panel, and the drawing-tools menu over the pill. Screen coordinates in logical pixels,
// origin at the top left, y growing downwards. Pure functions.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace brivel {

struct BackgroundPickerPlacement {
    static constexpr double gap = 8;        // between the bubble panel and the card
    static constexpr double edgeInset = 8;  // least distance from the edges of the visible frame

    // The picker card's top-left corner: above the bubble when there is room, else below it, else
    // to its left, else to its right (bottoms aligned), else above after all; then kept inside
    // the visible frame. A card larger than the frame keeps its bottom edge `edgeInset` above the
    // frame's bottom.
    static QPointF origin(const QRectF& bubbleFrame, QSizeF pickerSize, const QRectF& screenVisibleFrame);

    // The tools menu's top-left corner: centred on the pointer horizontally, 6 above the pill when
    // it fits, else 6 below it, kept `edgeInset` inside the visible frame. `pillTop` and
    // `pillBottom` are the pill's edges on the screen.
    static QPointF toolsMenuOrigin(double pointerX, double pillTop, double pillBottom, QSizeF menuSize,
                                   const QRectF& screenVisibleFrame);

    // `value` limited to [low, high]; when the range is empty, `whenEmpty`.
    static double limited(double value, double low, double high, double whenEmpty);
};

}  // namespace brivel
