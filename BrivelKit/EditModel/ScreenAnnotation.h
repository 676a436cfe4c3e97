#pragma once
// One mark drawn on the screen while recording (pen, marker, arrow, rectangle,
// laser). Marks are burnt into the screen video and shown live on the display;
// they are never stored in the project package.
//
// Points are fractions of the frame, x from the left edge and y from the TOP
// edge, 0...1 inside the frame (not clipped: a mark may run past the frame).
// The stroke width is a fraction of the frame HEIGHT.

#include "Geometry.h"
#include "Foundation/Json.h"

#include <array>
#include <string_view>
#include <vector>

namespace brivel {

struct ScreenAnnotation {
    enum class Shape {
        freehand,   // a smoothed stroke through all points
        arrow,      // from the first point to the last point
        rectangle,  // a rounded rectangle spanned by the first and the last point
    };
    static constexpr std::array<Shape, 3> allShapes = {Shape::freehand, Shape::arrow, Shape::rectangle};

    Shape shape = Shape::freehand;
    std::vector<Point> points;
    double red = 0;    // sRGB, 0...1
    double green = 0;  // sRGB, 0...1
    double blue = 0;   // sRGB, 0...1
    double opacity = 1;  // of the whole mark; above 1 draws as 1, 0.003 or less is invisible
    double lineWidth = 0;  // fraction of the frame height
    bool glow = false;     // a soft halo of the stroke colour around the mark

    bool operator==(const ScreenAnnotation&) const = default;
};

// The shapes' texts ("freehand", "arrow", "rectangle"), through rawValue/fromRawValue.
// Annotations themselves have no JSON form.
template <>
struct JsonCoding<ScreenAnnotation::Shape>
    : JsonEnumCodingBase<ScreenAnnotation::Shape, JsonCoding<ScreenAnnotation::Shape>> {
    static constexpr std::pair<ScreenAnnotation::Shape, std::string_view> table[] = {
        {ScreenAnnotation::Shape::freehand, "freehand"},
        {ScreenAnnotation::Shape::arrow, "arrow"},
        {ScreenAnnotation::Shape::rectangle, "rectangle"},
    };
};

}  // namespace brivel
