/*
 * Converts a camera layer to and from its JSON object. fromJson reads each key with its own
 * fallback, and toJson writes every field back. Decoding keeps values as they are read, so callers
 * that need limits pass the result through CameraLayerLogic::clamp.
 */
#include "CameraLayer.h"

namespace brivel {

CameraLayer CameraLayer::fromJson(const Json& j) {
    json::expectObject(j, "CameraLayer");
    CameraLayer c;

    // An unrecognised layout (a newer one, a number, null) shows the bubble.
    c.layout = CameraLayout::overlay;
    if (const Json* layout = json::present(j, "layout")) {
        // Only a string is looked up. A name that fromRawText does not know, or any value that is
        // not a string, gives no value and leaves the overlay set above.
        if (auto known = layout->is_string() ? JsonCoding<CameraLayout>::fromRawText(layout->get<std::string>())
                                             : std::nullopt)
            c.layout = *known;
    }

    c.aspectRatio = json::optionalOr<double>(j, "aspectRatio", 1.0);
    c.columnWidth = json::optionalOr<double>(j, "columnWidth", 25.0);
    // These six keys are read with json::required, unlike the lenient keys above.
    c.enabled = json::required<bool>(j, "enabled");
    c.shape = json::required<CameraShape>(j, "shape");
    c.x = json::required<double>(j, "x");
    c.y = json::required<double>(j, "y");
    c.size = json::required<double>(j, "size");
    c.hiddenRanges = json::required<std::vector<TimeRange>>(j, "hiddenRanges");
    // A single bad override still fails the whole layer, because the catch below guards only the
    // background.
    c.layoutOverrides = json::optionalOr<std::vector<CameraLayoutOverride>>(j, "layoutOverrides", {});

    // A background effect this build cannot read is dropped rather than failing the project.
    try {
        c.background = json::optional<CameraBackgroundEffect>(j, "background");
    } catch (const JsonDecodingError&) {
        c.background = std::nullopt;
    }
    return c;
}

Json CameraLayer::toJson() const {
    Json j = Json::object();
    json::put(j, "layout", layout);
    json::put(j, "aspectRatio", aspectRatio);
    json::put(j, "columnWidth", columnWidth);
    json::put(j, "enabled", enabled);
    json::put(j, "shape", shape);
    json::put(j, "x", x);
    json::put(j, "y", y);
    json::put(j, "size", size);
    json::put(j, "hiddenRanges", hiddenRanges);
    json::put(j, "layoutOverrides", layoutOverrides);
    json::put(j, "background", background);
    return j;
}

}  // namespace brivel
