#pragma once
// Edit records the render tests build again and again.

#include "EditModel/ZoomRegion.h"

namespace brivel::test {

// A zoom without easing.
inline ZoomRegion zoomRegion(double start, double end, double scale, double x, double y) {
    ZoomRegion zoom;
    zoom.id = "zoom";
    zoom.startTime = start;
    zoom.endTime = end;
    zoom.zoom = scale;
    zoom.x = x;
    zoom.y = y;
    return zoom;
}

}  // namespace brivel::test
