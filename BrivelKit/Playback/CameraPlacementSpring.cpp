/*
 * Animates the preview's screen and camera rectangles, eight coordinates in all, each as its own
 * damped spring whose offset from the target decays toward zero. `start` sets each coordinate's
 * offset to shown minus target, takes its starting speed from a running spring if there is one,
 * and works out when the largest swing drops below `restDistance`. `apply` adds the offsets at a
 * given time to whatever target it is handed then, so a target that changes while the spring runs
 * is still followed. `velocitiesAt` lets a new spring begin at the speed the old one had.
 */
#include "CameraPlacementSpring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace brivel {

namespace {

// A unit mass on a spring of stiffness (2 pi / response)^2, damped at the given fraction of
// critical damping.
constexpr double naturalFrequency = 2 * std::numbers::pi / CameraPlacementSpring::response;
// The decay rate is the damping fraction times the natural frequency: 2π/0.42 ≈ 14.96 rad/s, so
// this is about 13.16 per second.
constexpr double decay = CameraPlacementSpring::dampingFraction * naturalFrequency;
// √(1 − 0.88²) ≈ 0.475, so this is about 7.11 rad/s. The fraction is below 1, so the square root
// stays real.
const double dampedFrequency =
    naturalFrequency * std::sqrt(1 - CameraPlacementSpring::dampingFraction * CameraPlacementSpring::dampingFraction);

// The largest distance a coordinate can still have: its swing's envelope at the start.
double amplitude(CameraPlacementSpring::Motion m) {
    // This is the sine coefficient of the underdamped solution. Since a·cos + b·sin never exceeds
    // √(a² + b²) and the exponential factor is at most 1, this bound holds for the whole motion.
    const double b = (m.velocity + decay * m.offset) / dampedFrequency;
    return std::hypot(m.offset, b);
}

std::array<double, 8> coordinates(const FrameLayout& layout) {
    const Rect& v = layout.videoRect;
    // A missing camera rectangle reads as all zeros. `start` then uses only the first four
    // coordinates, so these zeros never move anything.
    const Rect b = layout.bubbleRect.value_or(Rect{});
    return {v.x, v.y, v.width, v.height, b.x, b.y, b.width, b.height};
}

}  // namespace

CameraPlacementSpring::Motion CameraPlacementSpring::motion(Motion start, double elapsed) {
    // Zero, negative or NaN elapsed time returns the start unchanged rather than extrapolating
    // backwards.
    if (!(elapsed > 0)) return start;
    const double a = start.offset;
    const double b = (start.velocity + decay * start.offset) / dampedFrequency;
    const double envelope = std::exp(-decay * elapsed);
    const double c = std::cos(dampedFrequency * elapsed);
    const double s = std::sin(dampedFrequency * elapsed);
    const double offset = envelope * (a * c + b * s);
    // This is the time derivative of the offset expression above.
    const double velocity = envelope * ((b * dampedFrequency - decay * a) * c - (a * dampedFrequency + decay * b) * s);
    return {offset, velocity};
}

std::optional<CameraPlacementSpring> CameraPlacementSpring::start(const FrameLayout& shown, const FrameLayout& target,
                                                                  double at, const CameraPlacementSpring* carried) {
    const std::array<double, 8> a = coordinates(shown);
    const std::array<double, 8> b = coordinates(target);
    // A carried spring that has already come to rest gives zero speeds, because `velocitiesAt`
    // checks `moving`.
    const std::array<double, 8> speed = carried ? carried->velocitiesAt(at) : std::array<double, 8>{};
    // The camera moves only where it shows before and after; it appears or goes at once.
    const std::size_t count = shown.bubbleRect && target.bubbleRect ? 8 : 4;
    CameraPlacementSpring spring;
    spring.begin = at;
    double largest = 0;
    for (std::size_t i = 0; i < count; ++i) {
        spring.from[i] = {a[i] - b[i], speed[i]};
        // Any non-finite coordinate or speed cancels the spring entirely.
        if (!std::isfinite(spring.from[i].offset) || !std::isfinite(spring.from[i].velocity)) return std::nullopt;
        largest = std::max(largest, amplitude(spring.from[i]));
    }
    if (!(largest > restDistance)) return std::nullopt;
    // The envelope largest·e^(−decay·t) reaches 0.5 px at t = ln(largest/0.5)/decay. For a 100 px
    // jump that is ln 200 ≈ 5.30, divided by 13.16 ≈ 0.40 s.
    spring.rest = at + std::log(largest / restDistance) / decay;
    return spring;
}

CameraPlacementSpring::Coordinates CameraPlacementSpring::offsetsAt(double at) const {
    Coordinates out{};
    // Coordinates past `count` keep zero offsets, so they add nothing.
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = motion(from[i], at - begin).offset;
    return out;
}

CameraPlacementSpring::Coordinates CameraPlacementSpring::velocitiesAt(double at) const {
    Coordinates out{};
    if (!moving(at)) return out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = motion(from[i], at - begin).velocity;
    return out;
}

FrameLayout CameraPlacementSpring::apply(const FrameLayout& target, double at) const {
    if (!moving(at)) return target;
    const Coordinates d = offsetsAt(at);
    FrameLayout out = target;
    Rect& v = out.videoRect;
    v = {v.x + d[0], v.y + d[1], std::max(v.width + d[2], 0.0), std::max(v.height + d[3], 0.0)};
    // The zoom's shift and the corners go with the screen rectangle's size.
    const Rect& goal = target.videoRect;
    // The zoom shift scales with the ratio of drawn to goal width. For example, a rectangle drawn
    // at 800 of a 1000 px goal scales it by 0.8. A zero goal side leaves it as it is.
    if (goal.width > 0) out.zoomOffset.x *= v.width / goal.width;
    if (goal.height > 0) out.zoomOffset.y *= v.height / goal.height;
    const double side = std::min(goal.width, goal.height);
    if (side > 0) out.cornerRadius *= std::min(v.width, v.height) / side;
    if (out.bubbleRect) {
        Rect& c = *out.bubbleRect;
        c = {c.x + d[4], c.y + d[5], std::max(c.width + d[6], 0.0), std::max(c.height + d[7], 0.0)};
    }
    return out;
}

}  // namespace brivel
