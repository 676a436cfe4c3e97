/*
 * Computes a click ripple's radius and opacity from the time since the click.
 */
#include "CursorClickHighlight.h"

#include <cmath>

namespace brivel {

std::optional<CursorClickHighlight::State> CursorClickHighlight::state(double elapsedSinceClick, double size) {
    if (std::isnan(elapsedSinceClick) || elapsedSinceClick < 0 || elapsedSinceClick > duration) return std::nullopt;
    const double progress = elapsedSinceClick / duration;
    // Example: halfway through (0.175 s) at size 1, the radius is 28 and alpha is 0.25.
    return State{(minRadius + (maxRadius - minRadius) * progress) * size, startAlpha * (1 - progress)};
}

}  // namespace brivel
