#pragma once
// Rectangle arithmetic of the element tracker: what is left of an element once
// the windows in front of it are cut away.

#include "EditModel/Geometry.h"

#include <vector>

namespace brivel {

struct ElementPrivacyGeometry {
    // The parts of `rect` outside `covering`: the rectangle itself when they do
    // not overlap, else up to four pieces in the order top, bottom, left, right.
    static std::vector<Rect> subtract(const Rect& covering, const Rect& rect);
    // `rect` clipped to `clip`, minus every covering rectangle in turn; may be empty.
    static std::vector<Rect> visibleRects(const Rect& rect, const Rect& clip, const std::vector<Rect>& covering);
};

}  // namespace brivel
