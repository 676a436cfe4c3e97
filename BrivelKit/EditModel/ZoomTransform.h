#pragma once
// The zoom applied to one frame: a magnification about a focus point.

namespace brivel {

struct ZoomTransform {
    double scale = 1;    // 1 means no zoom
    double focusX = 50;  // percent of the frame width
    double focusY = 50;  // percent of the frame height

    static constexpr ZoomTransform identity() { return {1, 50, 50}; }

    bool operator==(const ZoomTransform&) const = default;
};

}  // namespace brivel
