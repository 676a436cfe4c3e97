#pragma once
// What the drawing tools hand to the screen recorder: their change counter,
// the marks in painting order (later ones on top) and the rectangles drawn
// with the blur tool, in the same frame fractions as the marks.

#include "PrivacyRegion.h"
#include "ScreenAnnotation.h"

#include <cstdint>
#include <vector>

namespace brivel {

struct ScreenAnnotationSnapshot {
    std::int64_t revision = 0;  // change counter of the drawing tools
    std::vector<ScreenAnnotation> annotations;
    std::vector<PrivacyRegion> blurRegions;

    bool operator==(const ScreenAnnotationSnapshot&) const = default;
};

}  // namespace brivel
