/*
 * Converts a zoom region to and from a JSON object with eight keys. Each key is read through
 * json::required, and values are stored as read, with no clamping.
 */
#include "ZoomRegion.h"

namespace brivel {

ZoomRegion ZoomRegion::fromJson(const Json& j) {
    json::expectObject(j, "ZoomRegion");
    ZoomRegion r;
    r.id = json::required<std::string>(j, "id");
    r.startTime = json::required<double>(j, "startTime");
    r.endTime = json::required<double>(j, "endTime");
    r.zoom = json::required<double>(j, "zoom");
    r.x = json::required<double>(j, "x");
    r.y = json::required<double>(j, "y");
    r.easeIn = json::required<double>(j, "easeIn");
    r.easeOut = json::required<double>(j, "easeOut");
    return r;
}

Json ZoomRegion::toJson() const {
    // Writes the same keys fromJson reads, so a written region reads back equal.
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "startTime", startTime);
    json::put(j, "endTime", endTime);
    json::put(j, "zoom", zoom);
    json::put(j, "x", x);
    json::put(j, "y", y);
    json::put(j, "easeIn", easeIn);
    json::put(j, "easeOut", easeOut);
    return j;
}

}  // namespace brivel
