#pragma once
// How the recorded camera picture is shown in the video: a bubble over the
// screen (layout overlay) or a column beside it (left, right), the ranges in
// which it is hidden, time-ranged layout overrides and the background effect.
// Times are source seconds. Decoding does not clamp: CameraLayerLogic::clamp does.

#include "CameraBackgroundEffect.h"
#include "CameraLayout.h"
#include "CameraLayoutOverride.h"
#include "CameraShape.h"
#include "TimeRange.h"

#include <optional>
#include <vector>

namespace brivel {

struct CameraLayer {
    CameraLayout layout = CameraLayout::overlay;  // outside every override
    double aspectRatio = 1;    // bubble width / height for rounded and square shapes
    double columnWidth = 25;   // camera column in the left and right layouts, percent of the frame width
    bool enabled = true;       // the camera is shown at all
    CameraShape shape = CameraShape::circle;
    double x = 0;              // bubble centre, percent of the frame width (0 left, 100 right)
    double y = 0;              // bubble centre, percent of the frame height (0 top, 100 bottom)
    double size = 0;           // percent of the frame's shorter side taken by the bubble's longer side
    std::vector<TimeRange> hiddenRanges;                 // both ends included
    std::vector<CameraLayoutOverride> layoutOverrides;   // the later one wins where several cover a time
    std::optional<CameraBackgroundEffect> background;    // absent: no effect

    bool operator==(const CameraLayer&) const = default;

    // Lenient where older or damaged documents must still open:
    //   "layout"           absent or unreadable -> overlay
    //   "aspectRatio"      absent or null -> 1 (a wrong type fails)
    //   "columnWidth"      absent or null -> 25 (a wrong type fails)
    //   "layoutOverrides"  absent or null -> none (one bad override fails)
    //   "background"       absent or unreadable -> no effect
    // "enabled", "shape", "x", "y", "size" and "hiddenRanges" are required.
    static CameraLayer fromJson(const Json& j);
    Json toJson() const;  // both lists always written; "background" only when present
};

}  // namespace brivel
