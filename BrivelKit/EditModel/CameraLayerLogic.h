#pragma once
// The rules every user of a camera layer shares: visibility at a source time,
// clamping into the allowed ranges, the override in force, and hiding or
// showing the camera over a range. Stateless; never fails.

#include "CameraLayer.h"

#include <optional>

namespace brivel {

struct CameraLayerLogic {
    // Allowed ranges, applied by clamp() (layer and overrides alike).
    static constexpr double minPosition = 0, maxPosition = 100;
    static constexpr double minSize = 5, maxSize = 50;
    static constexpr double minAspectRatio = 0.5, maxAspectRatio = 2;
    static constexpr double minColumnWidth = 20, maxColumnWidth = 45;

    // False for no layer, a disabled layer, or a time inside a hidden range (ends
    // included). A NaN time is never hidden.
    static bool isVisible(const std::optional<CameraLayer>& layer, double atSource);

    // Every placement value into its range (NaN -> the lower limit, infinity -> the
    // nearer one); each override's range start to at least 0 and its end to at
    // least its start. Hidden ranges, layout, shape, background: unchanged.
    static CameraLayer clamp(const CameraLayer& layer);

    // The last override in the list whose range holds t (ends included).
    static std::optional<CameraLayoutOverride> override(double atSource, const CameraLayer& layer);

    // Hidden ranges that touch `range` (a shared point counts) are removed whole;
    // when none touches, `range` is added and the list sorted by start (stable).
    static CameraLayer toggleHidden(const CameraLayer& layer, const TimeRange& range);
};

}  // namespace brivel
