#pragma once
// What replaces the background behind the person in the camera picture.
// "No effect" is an absent std::optional<CameraBackgroundEffect>, never a case.
//
// JSON: {"kind":"blur","intensity":N} or {"kind":"color","hex":"#RRGGBB"}.

#include "Foundation/Json.h"

#include <string>
#include <variant>

namespace brivel {

struct CameraBackgroundEffect {
    struct Blur {
        double intensity = 0;  // larger blurs more; the compositors derive the radius from it
        bool operator==(const Blur&) const = default;
    };
    struct Color {
        std::string hex;  // "#" and hexadecimal digits
        bool operator==(const Color&) const = default;
    };

    std::variant<Blur, Color> value;

    static CameraBackgroundEffect blur(double intensity) { return {Blur{intensity}}; }
    static CameraBackgroundEffect color(std::string hex) { return {Color{std::move(hex)}}; }

    const Blur* asBlur() const { return std::get_if<Blur>(&value); }
    const Color* asColor() const { return std::get_if<Color>(&value); }

    bool operator==(const CameraBackgroundEffect&) const = default;

    // "kind" first; then the payload key of that kind is required and the other
    // one ignored. An unknown kind fails with
    // "\"kind\": Unknown CameraBackgroundEffect kind: <kind>".
    static CameraBackgroundEffect fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace brivel
