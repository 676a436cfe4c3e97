#pragma once
// The zoom in force at a source time: the first region that holds the time
// (both ends included), eased in and out with smoothstep. The focus glides from
// the frame's centre to the region's point as the zoom grows.

#include "ZoomRegion.h"
#include "ZoomTransform.h"

#include <vector>

namespace brivel {

struct ZoomInterpolation {
    static ZoomTransform transform(double at, const std::vector<ZoomRegion>& regions);

    // Zoom strength 0...1 of one region at a time. When the eases together are longer
    // than the region they shrink in proportion to share its length.
    static double progress(double at, const ZoomRegion& region);

    // c * c * (3 - 2c) with c the argument clamped to 0...1 (NaN gives 0).
    static double smoothstep(double value);
};

}  // namespace brivel
