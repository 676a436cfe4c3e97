#pragma once
// A zoom over a span of source time. The record stores what it is given; limits
// and interpolation belong to the zoom operations.

#include "Foundation/Json.h"

#include <string>

namespace brivel {

struct ZoomRegion {
    std::string id;
    double startTime = 0;
    double endTime = 0;
    double zoom = 1;     // scale at full effect
    double x = 50;       // focus, percent of the frame width
    double y = 50;       // focus, percent of the frame height
    double easeIn = 0;   // seconds
    double easeOut = 0;  // seconds

    bool operator==(const ZoomRegion&) const = default;

    static ZoomRegion fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace brivel
