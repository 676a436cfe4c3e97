/*
 * Limits the cursor size factor and supplies default settings for a missing layer.
 */
#include "CursorLayerLogic.h"

#include <cmath>

namespace brivel {

CursorLayer CursorLayerLogic::clamp(const CursorLayer& layer) {
    CursorLayer out = layer;
    // The isnan test comes first because a NaN size would pass both comparisons unchanged.
    // Example: 3.0 becomes 2.5 and 0.1 becomes 0.5.
    if (std::isnan(out.size) || out.size < sizeRange.lowerBound) out.size = sizeRange.lowerBound;
    else if (out.size > sizeRange.upperBound) out.size = sizeRange.upperBound;
    return out;
}

CursorLayer CursorLayerLogic::effective(const std::optional<CursorLayer>& layer) {
    return layer ? *layer : CursorLayer{true, 1.0, true, false};
}

}  // namespace brivel
