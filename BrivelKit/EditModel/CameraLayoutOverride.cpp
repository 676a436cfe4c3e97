/*
 * Reads and writes one layout override as a JSON object whose eight keys match the struct's
 * fields. Every key is read with json::required, and no value is limited here;
 * CameraLayerLogic::clamp does that later for the overrides of a layer.
 */
#include "CameraLayoutOverride.h"

namespace brivel {

CameraLayoutOverride CameraLayoutOverride::fromJson(const Json& j) {
    json::expectObject(j, "CameraLayoutOverride");
    CameraLayoutOverride o;
    o.id = json::required<std::string>(j, "id");
    o.range = json::required<TimeRange>(j, "range");
    o.layout = json::required<CameraLayout>(j, "layout");
    o.x = json::required<double>(j, "x");
    o.y = json::required<double>(j, "y");
    o.size = json::required<double>(j, "size");
    o.aspectRatio = json::required<double>(j, "aspectRatio");
    o.columnWidth = json::required<double>(j, "columnWidth");
    return o;
}

// Writes the same eight keys that fromJson requires.
Json CameraLayoutOverride::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "range", range);
    json::put(j, "layout", layout);
    json::put(j, "x", x);
    json::put(j, "y", y);
    json::put(j, "size", size);
    json::put(j, "aspectRatio", aspectRatio);
    json::put(j, "columnWidth", columnWidth);
    return j;
}

}  // namespace brivel
