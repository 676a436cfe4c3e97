#pragma once
// The outline of the drawn pointer arrow.

#include "Geometry.h"

#include <vector>

namespace brivel {

struct CursorArrow {
    static constexpr double baseHeight = 24;  // the reference box the outline is drawn for

    // The closed polygon of the arrow for a reference box `size` high (the last
    // vertex joins the first). The tip is at the origin and y grows downwards:
    // translate it so the tip sits on the pointer in a top-left-origin space, and
    // pass baseHeight times the cursor size factor.
    static std::vector<Point> path(double size);
};

}  // namespace brivel
