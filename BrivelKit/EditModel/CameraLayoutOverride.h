#pragma once
// The camera's layout and placement over one source-time range (both ends
// included). While it is in force its six placement values replace the layer's.

#include "CameraLayout.h"
#include "TimeRange.h"

#include <string>

namespace brivel {

struct CameraLayoutOverride {
    std::string id;
    TimeRange range;
    CameraLayout layout = CameraLayout::overlay;
    double x = 0;            // bubble centre, percent of the frame width
    double y = 0;            // bubble centre, percent of the frame height, from the top
    double size = 0;         // percent, as CameraLayer::size
    double aspectRatio = 1;  // as CameraLayer::aspectRatio
    double columnWidth = 0;  // percent of the frame width, as CameraLayer::columnWidth

    bool operator==(const CameraLayoutOverride&) const = default;

    static CameraLayoutOverride fromJson(const Json& j);  // every key required
    Json toJson() const;
};

}  // namespace brivel
