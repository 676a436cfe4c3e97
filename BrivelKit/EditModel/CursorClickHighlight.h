#pragma once
// Click ripples: a ring that grows and fades for a short time after each click.

#include <optional>

namespace brivel {

// One ripple to draw.
struct CursorClickHighlightInstance {
    double x = 0;       // the click's position, fractions of the frame from the top-left
    double y = 0;
    double radius = 0;  // consumer's drawing units, already scaled by the cursor size factor
    double alpha = 0;   // 0 ... 0.5

    bool operator==(const CursorClickHighlightInstance&) const = default;
};

struct CursorClickHighlight {
    static constexpr double duration = 0.35;   // seconds a ripple stays visible
    static constexpr double minRadius = 20;    // at the click, size factor 1
    static constexpr double maxRadius = 36;    // when the ripple ends, size factor 1
    static constexpr double startAlpha = 0.5;  // at the click; falls linearly to 0

    struct State {
        double radius = 0;
        double alpha = 0;
        bool operator==(const State&) const = default;
    };

    // The ripple `elapsedSinceClick` seconds after a click: no value before the
    // click, after `duration` or for NaN; both ends are inside. Linear, no
    // easing; `size` scales the radius only.
    static std::optional<State> state(double elapsedSinceClick, double size);
};

}  // namespace brivel
