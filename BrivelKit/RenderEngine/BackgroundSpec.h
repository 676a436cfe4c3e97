#pragma once
// The canvas background resolved once per export, and its picture at the
// output size. Every unusable input falls back to the dark grey #141418.

#include "EditModel/BackgroundState.h"
#include "EditModel/Geometry.h"

#include <QImage>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace brivel {

// A colour as four numbers 0...1.
struct RGBA {
    double r = 0, g = 0, b = 0, a = 1;

    static constexpr RGBA darkDefault() { return {20.0 / 255, 20.0 / 255, 24.0 / 255, 1}; }
    // An optional "#" and 3 or 6 hexadecimal digits in either case, alpha 1; anything
    // else (absent, empty, 8 digits, blanks, a second "#") gives darkDefault.
    static RGBA parseHex(const std::optional<std::string>& text);

    bool operator==(const RGBA&) const = default;
};

struct BackgroundSpec {
    enum class Kind { solid, gradient, image, blurPlaceholder };

    Kind kind = Kind::solid;
    RGBA color = RGBA::darkDefault();  // solid
    RGBA from, to;                     // gradient
    double angleDegrees = 0;           // gradient: 0 runs left to right, 90 bottom to top
    std::filesystem::path imageFile;   // image

    static BackgroundSpec solid(RGBA color) { return {Kind::solid, color, {}, {}, 0, {}}; }

    static BackgroundSpec parse(const BackgroundState& state, const std::filesystem::path& projectDirectory);

    // The gradient's start and end points in bottom-up coordinates (y from the bottom
    // edge): the farthest corners back and forward along the angle get exactly `from`
    // and `to`.
    static std::pair<Point, Point> gradientEndpoints(double angleDegrees, double width, double height);

    bool operator==(const BackgroundSpec&) const = default;
};

struct BackgroundImageLive {
    // The background at width x height pixels, opaque, ARGB32_Premultiplied. Never null
    // for a positive size.
    static QImage makeImage(const BackgroundSpec& spec, int width, int height);
};

}  // namespace brivel
