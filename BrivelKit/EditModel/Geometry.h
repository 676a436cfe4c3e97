#pragma once
// Plain 2-D geometry in 64-bit floats: points, sizes and rectangles with an
// origin and a size. A rectangle may have a negative width or height (one
// dragged leftwards or upwards); `standardized` makes both positive.

#include <optional>

namespace brivel {

struct Point {
    double x = 0;
    double y = 0;

    bool operator==(const Point&) const = default;
};

struct Size {
    double width = 0;
    double height = 0;

    bool operator==(const Size&) const = default;
};

struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double minX() const { return width < 0 ? x + width : x; }
    double minY() const { return height < 0 ? y + height : y; }
    double maxX() const { return width < 0 ? x : x + width; }
    double maxY() const { return height < 0 ? y : y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }

    // The same area with a width and height of at least 0.
    Rect standardized() const;
    // The area both rectangles cover, or no value when they do not overlap in an
    // area (touching edges, a zero-sized rectangle or a non-finite number give no value).
    std::optional<Rect> intersection(const Rect& other) const;

    bool operator==(const Rect&) const = default;
};

}  // namespace brivel
