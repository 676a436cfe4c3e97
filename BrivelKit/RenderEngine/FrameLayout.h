#pragma once
// Where things go in one frame: the screen video, its corner radius and zoom,
// and the camera bubble or column. Shared by the export and the editor's live
// preview so both place everything alike.
//
// Units are output units (pixels for the export, points for the preview) with
// the origin at the top-left and y growing downward.

#include "EditModel/CameraShape.h"
#include "EditModel/EditState.h"
#include "EditModel/Geometry.h"

#include <optional>

namespace brivel {

struct FrameLayout {
    Rect videoRect;           // where the screen video is drawn
    double cornerRadius = 0;  // of videoRect
    double zoomScale = 1;     // of the screen image inside videoRect, about its centre
    Point zoomOffset;         // shift of the scaled image after scaling
    std::optional<Rect> bubbleRect;          // absent when no camera shows in this frame
    std::optional<CameraShape> bubbleShape;  // absent exactly when bubbleRect is

    bool operator==(const FrameLayout&) const = default;
};

struct LayoutMath {
    static constexpr double transitionSeconds = 0.35;  // entering a layout override
    static constexpr double maximumBorderRadius = 48;  // the setting at which corners round by 8 % of the short side

    // Pure; any thread. Never fails and yields no infinities.
    static FrameLayout frameLayout(double atSource, const EditState& state, int outputWidth, int outputHeight);

    // The shift that keeps the zoomed image over `videoRect` with the focus (percent) toward its edges.
    static Point zoomOffset(double scale, double focusX, double focusY, const Rect& videoRect);
};

}  // namespace brivel
