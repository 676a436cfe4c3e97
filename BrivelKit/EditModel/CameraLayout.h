#pragma once
// Where the camera picture sits in the frame.

#include "Foundation/Json.h"

#include <array>
#include <string_view>

namespace brivel {

enum class CameraLayout {
    overlay,  // a bubble over the screen picture
    left,     // a column at the left edge of the frame, the screen beside it
    right,    // a column at the right edge of the frame, the screen beside it
};

inline constexpr std::array<CameraLayout, 3> allCameraLayouts = {CameraLayout::overlay, CameraLayout::left,
                                                                 CameraLayout::right};

template <>
struct JsonCoding<CameraLayout> : JsonEnumCodingBase<CameraLayout, JsonCoding<CameraLayout>> {
    static constexpr std::pair<CameraLayout, std::string_view> table[] = {
        {CameraLayout::overlay, "overlay"},
        {CameraLayout::left, "left"},
        {CameraLayout::right, "right"},
    };
};

}  // namespace brivel
