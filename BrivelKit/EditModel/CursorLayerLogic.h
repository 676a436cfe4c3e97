#pragma once
// Rules for the cursor settings of edit.json.

#include "CursorLayer.h"

#include <optional>

namespace brivel {

struct CursorLayerLogic {
    struct ClosedRange {
        double lowerBound;
        double upperBound;
    };
    static constexpr ClosedRange sizeRange{0.5, 2.5};  // the cursor size factor

    // The layer with its size limited to sizeRange; a NaN size becomes the lower bound.
    static CursorLayer clamp(const CursorLayer& layer);

    // The defaults for an absent layer; a present layer unchanged (not clamped).
    static CursorLayer effective(const std::optional<CursorLayer>& layer);
};

}  // namespace brivel
