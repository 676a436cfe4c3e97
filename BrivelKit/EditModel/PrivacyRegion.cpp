#include "PrivacyRegion.h"

#include <algorithm>
#include <cmath>

namespace brivel {
namespace {

// A hand-edited file may hold numbers no frame can use (1e300): those become
// harmless values, so that nothing downstream converts them to integers.
constexpr double fractionLimit = 1000;   // a thousand frames beyond the edge is as good as anywhere off it
constexpr double strengthLimit = 10000;  // far beyond any blur the renderer draws
constexpr double fallbackStrength = 24;  // the editor's strength for a new region

double fraction(double value) { return std::isfinite(value) ? std::clamp(value, -fractionLimit, fractionLimit) : 0; }

}  // namespace

bool PrivacyRegion::isActive(double t) const { return start <= t && (!end || t < *end); }

PrivacyRegion PrivacyRegion::fromJson(const Json& j) {
    json::expectObject(j, "PrivacyRegion");
    PrivacyRegion r;
    r.id = json::required<std::string>(j, "id");
    r.x = fraction(json::required<double>(j, "x"));
    r.y = fraction(json::required<double>(j, "y"));
    r.width = fraction(json::required<double>(j, "width"));
    r.height = fraction(json::required<double>(j, "height"));
    r.mode = json::required<Mode>(j, "mode");
    const double strength = json::required<double>(j, "strength");
    r.strength = std::isfinite(strength) ? std::clamp(strength, -strengthLimit, strengthLimit) : fallbackStrength;
    const double start = json::required<double>(j, "start");
    r.start = std::isfinite(start) ? start : 0;
    r.end = json::optional<double>(j, "end");
    if (r.end && std::isnan(*r.end)) r.end.reset();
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
