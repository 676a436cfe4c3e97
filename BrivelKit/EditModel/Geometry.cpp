/*
 * Normalises rectangles with negative sizes and computes their overlap on the normalised forms.
 */
#include "Geometry.h"

#include <cmath>

namespace brivel {

// For example {10, 0, -4, 5} becomes {6, 0, 4, 5}: the origin moves to the minimum corner.
Rect Rect::standardized() const { return Rect{minX(), minY(), std::fabs(width), std::fabs(height)}; }

namespace {
bool isFinite(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}
}  // namespace

std::optional<Rect> Rect::intersection(const Rect& other) const {
    if (!isFinite(*this) || !isFinite(other)) return std::nullopt;
    const Rect a = standardized();
    const Rect b = other.standardized();
    const double left = a.x > b.x ? a.x : b.x;
    const double top = a.y > b.y ? a.y : b.y;
    const double right = a.maxX() < b.maxX() ? a.maxX() : b.maxX();
    const double bottom = a.maxY() < b.maxY() ? a.maxY() : b.maxY();
    // Rejects touching edges: a rectangle spanning 0 to 5 and one spanning 5 to 8 give right ==
    // left.
    if (!(right > left) || !(bottom > top)) return std::nullopt;
    return Rect{left, top, right - left, bottom - top};
}

}  // namespace brivel
