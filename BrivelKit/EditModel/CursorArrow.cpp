/*
 * Scales a fixed seven-point arrow outline, drawn for a box baseHeight high, to the requested
 * size: size 48 doubles every coordinate.
 */
#include "CursorArrow.h"

namespace brivel {

std::vector<Point> CursorArrow::path(double size) {
    static constexpr Point outline[] = {{0, 0},      {0, 18},     {4.5, 14.2}, {7.6, 21.5},
                                        {10.8, 20.1}, {7.7, 12.8}, {13.0, 12.6}};
    const double k = size / baseHeight;
    std::vector<Point> out;
    out.reserve(std::size(outline));
    for (const Point& p : outline) out.push_back(Point{p.x * k, p.y * k});
    return out;
}

}  // namespace brivel
