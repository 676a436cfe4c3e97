#pragma once
// The canvas background resolved once per export, and its picture at the
// output size. Every unusable input falls back to the dark grey #141418.
// A blurred background is the frame's own screen picture, scaled to fill the
// canvas and blurred: the compositor draws it frame by frame, over the dark
// grey that shows where there is no screen picture.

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
    enum class Kind { solid, gradient, image, blur };

    // The blur amount when none is stored, and the bounds of a stored one.
    static constexpr double defaultBlurAmount = 20;
    static constexpr double maximumBlurAmount = 100;

    Kind kind = Kind::solid;
    RGBA color = RGBA::darkDefault();  // solid
    RGBA from, to;                     // gradient
    double angleDegrees = 0;           // gradient: 0 runs left to right, 90 bottom to top
    std::filesystem::path imageFile;   // image
    double blurAmount = 0;             // blur: the blur's standard deviation in pixels of a 1080-line frame

    static BackgroundSpec solid(RGBA color) { return {Kind::solid, color, {}, {}, 0, {}, 0}; }

    static BackgroundSpec parse(const BackgroundState& state, const std::filesystem::path& projectDirectory);

    // The gradient's start and end points in bottom-up coordinates (y from the bottom
    // edge): the farthest corners back and forward along the angle get exactly `from`
    // and `to`.
    static std::pair<Point, Point> gradientEndpoints(double angleDegrees, double width, double height);

    bool operator==(const BackgroundSpec&) const = default;
};

// What the frames of one render are laid on: a picture of the whole canvas, and for a
// blurred background the amount by which the compositor blurs each frame's screen picture
// over it.
struct CanvasBackground {
    QImage picture;
    std::optional<double> screenBlur;

    CanvasBackground() = default;
    CanvasBackground(QImage picture, std::optional<double> screenBlur = std::nullopt)  // NOLINT: a picture is a background
        : picture(std::move(picture)), screenBlur(screenBlur) {}
    bool operator==(const CanvasBackground& other) const {
        return picture.cacheKey() == other.picture.cacheKey() && screenBlur == other.screenBlur;
    }
};

struct BackgroundImageLive {
    // The background at width x height pixels, opaque, ARGB32_Premultiplied. Never null
    // for a positive size. A blurred background gives #141418 here: its picture is the
    // screen's, drawn by the compositor.
    static QImage makeImage(const BackgroundSpec& spec, int width, int height);
    // The same with the blur the compositor adds.
    static CanvasBackground makeCanvas(const BackgroundSpec& spec, int width, int height);
};

}  // namespace brivel
