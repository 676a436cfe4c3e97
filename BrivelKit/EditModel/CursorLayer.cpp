/*
 * Reads and writes the cursor settings object, filling in a default for each absent key.
 */
#include "CursorLayer.h"

namespace brivel {

CursorLayer CursorLayer::fromJson(const Json& j) {
    json::expectObject(j, "CursorLayer");
    // Aggregate initialisation follows member order: enabled, size, clickHighlight,
    // autoZoomOnClicks. The size is not limited here.
    return CursorLayer{json::optionalOr<bool>(j, "enabled", true), json::optionalOr<double>(j, "size", 1.0),
                       json::optionalOr<bool>(j, "clickHighlight", true),
                       json::optionalOr<bool>(j, "autoZoomOnClicks", false)};
}

Json CursorLayer::toJson() const {
    Json j = Json::object();
    json::put(j, "enabled", enabled);
    json::put(j, "size", size);
    json::put(j, "clickHighlight", clickHighlight);
    json::put(j, "autoZoomOnClicks", autoZoomOnClicks);
    return j;
}

}  // namespace brivel
