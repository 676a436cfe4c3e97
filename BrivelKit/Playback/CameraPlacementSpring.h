#pragma once
// How the preview moves the camera and the screen when the camera's layout or position
// changes: from where they were on show to where the new edit places them, on a spring
// (response 0.42 s, damping fraction 0.88), instead of at one step. The edit itself takes
// its new placement at once; only the pictures of the preview pass through the placements
// in between, the switch between a bubble over the screen and a column beside it included.
//
// The spring moves the difference between the picture on show and the edit's placement
// toward zero, so a placement that changes meanwhile (a column width, an override entered
// while playing) is followed, and a second change while one moves starts from where the
// camera is, at the speed it has. Times are seconds on one monotonic clock.
//
// A value: pure, any thread.

#include "RenderEngine/FrameLayout.h"

#include <array>
#include <optional>

namespace brivel {

class CameraPlacementSpring {
public:
    static constexpr double response = 0.42;         // seconds of one undamped swing
    static constexpr double dampingFraction = 0.88;  // of critical damping
    // The motion is over once nothing would move by more than this (output pixels).
    static constexpr double restDistance = 0.5;

    // One coordinate's distance from its goal and its speed (per second).
    struct Motion {
        double offset = 0;
        double velocity = 0;
    };
    // Where a coordinate that started with `start` is after `elapsed` seconds.
    static Motion motion(Motion start, double elapsed);

    // The motion from `shown` (the placement on screen at `at`) to `target`; none when
    // nothing is to move. `carried`: the motion running until now, whose speed goes on.
    static std::optional<CameraPlacementSpring> start(const FrameLayout& shown, const FrameLayout& target, double at,
                                                      const CameraPlacementSpring* carried = nullptr);

    // What to draw at `at` for a frame that the edit lays out as `target`.
    FrameLayout apply(const FrameLayout& target, double at) const;
    // The spring clock's time from which `apply` gives the target itself.
    double restsAt() const { return rest; }
    bool moving(double at) const { return at < rest; }

private:
    // The screen rectangle's x, y, width, height, then the camera's.
    using Coordinates = std::array<double, 8>;
    Coordinates offsetsAt(double at) const;
    Coordinates velocitiesAt(double at) const;

    double begin = 0;
    double rest = 0;
    std::array<Motion, 8> from{};
};

}  // namespace brivel
