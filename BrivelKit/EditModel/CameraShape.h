#pragma once
// The camera bubble's outline.

#include "Foundation/Json.h"

#include <string_view>

namespace brivel {

enum class CameraShape {
    circle,   // a circle; the aspect ratio is not used
    rounded,  // a rectangle with rounded corners
    square,   // a rectangle with square corners
};

template <>
struct JsonCoding<CameraShape> : JsonEnumCodingBase<CameraShape, JsonCoding<CameraShape>> {
    static constexpr std::pair<CameraShape, std::string_view> table[] = {
        {CameraShape::circle, "circle"},
        {CameraShape::rounded, "rounded"},
        {CameraShape::square, "square"},
    };
};

}  // namespace brivel
