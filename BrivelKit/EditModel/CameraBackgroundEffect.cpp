/*
 * Reads and writes the camera background effect as a JSON object tagged by "kind". fromJson picks
 * the case from the tag and reads only that case's payload key. toJson writes the tag and payload
 * of whichever alternative the variant holds.
 */
#include "CameraBackgroundEffect.h"

namespace brivel {

CameraBackgroundEffect CameraBackgroundEffect::fromJson(const Json& j) {
    json::expectObject(j, "CameraBackgroundEffect");
    const std::string kind = json::required<std::string>(j, "kind");
    if (kind == "blur") return blur(json::required<double>(j, "intensity"));
    if (kind == "color") return color(json::required<std::string>(j, "hex"));
    json::fail("\"kind\": Unknown CameraBackgroundEffect kind: " + kind);
}

Json CameraBackgroundEffect::toJson() const {
    Json j = Json::object();
    if (const Blur* b = asBlur()) {
        json::put(j, "kind", std::string("blur"));
        json::put(j, "intensity", b->intensity);
    } else if (const Color* c = asColor()) {
        json::put(j, "kind", std::string("color"));
        json::put(j, "hex", c->hex);
    }
    return j;
}

}  // namespace brivel
