/*
 * Turns a pointer position on the desktop into fractions of the capture frame, with no answer for
 * a frame without area or a point outside it.
 */
#include "CursorCaptureGeometry.h"

#include <cmath>

namespace brivel {

namespace {

double clampUnit(double value) {
    if (!(value >= 0)) return 0;  // NaN too
    return value > 1 ? 1 : value;
}

}  // namespace

std::optional<NormalizedPoint> CursorCaptureGeometry::normalizedPoint(double x, double y) const {
    if (!(frame.width > 0) || !(frame.height > 0)) return std::nullopt;
    const bool inside = x >= frame.x && x < frame.x + frame.width && y >= frame.y && y < frame.y + frame.height;
    if (!inside) return std::nullopt;
    // For example, a frame at x 100 with width 200 and a pointer at 150 gives (150 - 100) / 200 =
    // 0.25.
    return NormalizedPoint{clampUnit((x - frame.x) / frame.width), clampUnit((y - frame.y) / frame.height)};
}

}  // namespace brivel
