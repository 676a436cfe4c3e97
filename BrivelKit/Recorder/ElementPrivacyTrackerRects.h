#pragma once
// The element tracker's conversions between the bus's, the window list's and the
// capture's rectangles, shared by its files.

#include "ElementPrivacyTracker.h"

namespace brivel {

inline Rect toRect(const DesktopRect& r) { return {r.x, r.y, r.width, r.height}; }
inline Rect toRect(const CaptureDesktopRect& r) { return {r.x, r.y, r.width, r.height}; }

inline bool contains(const Rect& r, Point p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

}  // namespace brivel
