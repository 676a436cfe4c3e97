#pragma once
// Limits for values read from documents and gestures, where NaN must not slip
// through (std::clamp, std::min and std::max pass NaN on silently).

namespace brivel {

// `value` limited to lower ... upper; NaN gives `lower`, an infinity the nearer limit.
inline double clampedTo(double value, double lower, double upper) {
    if (!(value >= lower)) return lower;
    if (value > upper) return upper;
    return value;
}

}  // namespace brivel
