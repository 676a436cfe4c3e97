/*
 * Works out where floating cards go: each function picks a preferred spot from the anchor's edges,
 * then clamps both coordinates through limited so the card stays edgeInset inside the visible
 * frame.
 */
#include "BackgroundPickerPlacement.h"

#include <algorithm>

namespace brivel {

double BackgroundPickerPlacement::limited(double value, double low, double high, double whenEmpty) {
    if (high < low) return whenEmpty;
    return std::clamp(value, low, high);
}

QPointF BackgroundPickerPlacement::origin(const QRectF& b, QSizeF size, const QRectF& v) {
    const double w = size.width();
    const double h = size.height();
    // Example: bubble top 100, card height 250, frame top 0: 100 − 8 − 250 = −158 misses the top,
    // so placing it below is tried next.
    QPointF o(b.left(), b.top() - gap - h);  // above
    if (v.top() <= b.top() - gap - h) {
        // above, as set
    } else if (v.bottom() >= b.bottom() + gap + h) {
        o = {b.left(), b.bottom() + gap};
    } else if (v.left() <= b.left() - gap - w) {
        o = {b.left() - gap - w, b.bottom() - h};
    } else if (v.right() >= b.right() + gap + w) {
        o = {b.right() + gap, b.bottom() - h};
    }
    // A card taller than the frame leaves an empty range, so lowestY wins: height 1100 in a frame
    // of height 1040 gives y = −68.
    const double lowestY = v.bottom() - h - edgeInset;
    return {limited(o.x(), v.left() + edgeInset, v.right() - w - edgeInset, v.left() + edgeInset),
            limited(o.y(), v.top() + edgeInset, lowestY, lowestY)};
}

QPointF BackgroundPickerPlacement::toolsMenuOrigin(double pointerX, double pillTop, double pillBottom, QSizeF size,
                                                  const QRectF& v) {
    const double w = size.width();
    const double h = size.height();
    const double x = limited(pointerX - w / 2, v.left() + edgeInset, v.right() - w - edgeInset, v.left() + edgeInset);
    // Example: pillTop 40, height 260 gives −226, which is above the frame, so the menu flips
    // below the pill.
    double y = pillTop - 6 - h;
    if (y < v.top() + edgeInset) y = pillBottom + 6;
    const double lowestY = v.bottom() - h - edgeInset;
    return {x, limited(y, v.top() + edgeInset, lowestY, lowestY)};
}

}  // namespace brivel
