/*
 * Builds the default background and maps the record to and from a JSON object whose keys are the
 * field names. "type" is the only required key. The other fields are read and written through
 * json::optional and json::put, with no check that they match the chosen type.
 */
#include "BackgroundState.h"

namespace brivel {

BackgroundState BackgroundState::initial() {
    BackgroundState b;
    b.type = BackgroundType::solid;
    b.color = "#0f172a";
    return b;
}

BackgroundState BackgroundState::fromJson(const Json& j) {
    json::expectObject(j, "BackgroundState");
    BackgroundState b;
    b.type = json::required<BackgroundType>(j, "type");
    b.color = json::optional<std::string>(j, "color");
    b.gradientFrom = json::optional<std::string>(j, "gradientFrom");
    b.gradientTo = json::optional<std::string>(j, "gradientTo");
    b.gradientAngle = json::optional<double>(j, "gradientAngle");
    b.blurAmount = json::optional<double>(j, "blurAmount");
    b.imageUrl = json::optional<std::string>(j, "imageUrl");
    return b;
}

Json BackgroundState::toJson() const {
    Json j = Json::object();
    // Every field is written whatever the type, so values of the other kinds survive a save.
    json::put(j, "type", type);
    json::put(j, "color", color);
    json::put(j, "gradientFrom", gradientFrom);
    json::put(j, "gradientTo", gradientTo);
    json::put(j, "gradientAngle", gradientAngle);
    json::put(j, "blurAmount", blurAmount);
    json::put(j, "imageUrl", imageUrl);
    return j;
}

}  // namespace brivel
