#pragma once
// The shape and size of the launcher's camera self view; the shape is also the
// camera shape a take records. Stored by their raw texts.

#include "EditModel/CameraShape.h"
#include "Foundation/Json.h"

namespace brivel {

enum class LauncherSelfViewShape { circle, square, rectangle };
enum class LauncherSelfViewSize { small, medium, large };

template <>
struct JsonCoding<LauncherSelfViewShape> : JsonEnumCodingBase<LauncherSelfViewShape, JsonCoding<LauncherSelfViewShape>> {
    static constexpr std::pair<LauncherSelfViewShape, std::string_view> table[] = {
        {LauncherSelfViewShape::circle, "circle"},
        {LauncherSelfViewShape::square, "square"},
        {LauncherSelfViewShape::rectangle, "rectangle"},
    };
};

template <>
struct JsonCoding<LauncherSelfViewSize> : JsonEnumCodingBase<LauncherSelfViewSize, JsonCoding<LauncherSelfViewSize>> {
    static constexpr std::pair<LauncherSelfViewSize, std::string_view> table[] = {
        {LauncherSelfViewSize::small, "small"},
        {LauncherSelfViewSize::medium, "medium"},
        {LauncherSelfViewSize::large, "large"},
    };
};

// circle records a circle, square a rounded square, rectangle a square-cornered one.
inline CameraShape cameraShape(LauncherSelfViewShape shape) {
    switch (shape) {
    case LauncherSelfViewShape::circle: return CameraShape::circle;
    case LauncherSelfViewShape::square: return CameraShape::rounded;
    case LauncherSelfViewShape::rectangle: return CameraShape::square;
    }
    return CameraShape::square;
}

}  // namespace brivel
