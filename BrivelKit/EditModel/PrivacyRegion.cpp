#include "PrivacyRegion.h"

namespace brivel {

bool PrivacyRegion::isActive(double t) const { return start <= t && (!end || t < *end); }

PrivacyRegion PrivacyRegion::fromJson(const Json& j) {
    json::expectObject(j, "PrivacyRegion");
    PrivacyRegion r;
    r.id = json::required<std::string>(j, "id");
    r.x = json::required<double>(j, "x");
    r.y = json::required<double>(j, "y");
    r.width = json::required<double>(j, "width");
    r.height = json::required<double>(j, "height");
    r.mode = json::required<Mode>(j, "mode");
    r.strength = json::required<double>(j, "strength");
    r.start = json::required<double>(j, "start");
    r.end = json::optional<double>(j, "end");
    return r;
}

Json PrivacyRegion::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "x", x);
    json::put(j, "y", y);
    json::put(j, "width", width);
    json::put(j, "height", height);
    json::put(j, "mode", mode);
    json::put(j, "strength", strength);
    json::put(j, "start", start);
    json::put(j, "end", end);
    return j;
}

}  // namespace brivel
