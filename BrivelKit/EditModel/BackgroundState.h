#pragma once
// What fills the output canvas around the screen video.
//
// The record keeps the fields of every kind at once, so switching `type` back
// and forth loses nothing. Nothing is validated or clamped here: a painter that
// finds the field of the current kind absent or unreadable uses its own fallback.

#include "Foundation/Json.h"

#include <optional>
#include <string>
#include <string_view>

namespace brivel {

enum class BackgroundType {
    solid,     // reads `color`
    gradient,  // reads `gradientFrom`, `gradientTo`, `gradientAngle`
    blur,      // reads `blurAmount`
    image,     // reads `imageUrl`
};

template <>
struct JsonCoding<BackgroundType> : JsonEnumCodingBase<BackgroundType, JsonCoding<BackgroundType>> {
    static constexpr std::pair<BackgroundType, std::string_view> table[] = {
        {BackgroundType::solid, "solid"},
        {BackgroundType::gradient, "gradient"},
        {BackgroundType::blur, "blur"},
        {BackgroundType::image, "image"},
    };
};

struct BackgroundState {
    BackgroundType type = BackgroundType::solid;
    std::optional<std::string> color;         // "#" and six hexadecimal digits, e.g. "#0f172a"
    std::optional<std::string> gradientFrom;  // same form as color
    std::optional<std::string> gradientTo;    // same form as color
    std::optional<double> gradientAngle;      // degrees
    std::optional<double> blurAmount;         // as the background inspector sets it
    // A picture inside the package ("assets/backgrounds/..."), an absolute local
    // path, or a file URL. Open it only through BackgroundImageReference::resolve.
    std::optional<std::string> imageUrl;

    // The background of every new recording: solid "#0f172a", nothing else set.
    static BackgroundState initial();

    bool operator==(const BackgroundState&) const = default;

    // "type" is required and must be a known kind; the others are read when
    // present (null counts as absent) and take no default.
    static BackgroundState fromJson(const Json& j);
    Json toJson() const;  // absent fields are not written
};

}  // namespace brivel
