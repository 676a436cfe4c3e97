#pragma once

#include "CaptureSourceCatalog.h"
#include "CaptureTarget.h"

#include "EditModel/PrivacyRegion.h"

#include <optional>
#include <vector>

namespace brivel {

// The live rectangles of the interface elements the user picked, for the
// captured desktop rectangle (origin top-left) and the take's target. Fractions
// of the frame, y from the top. Empty: nothing to blur. None: no answer current
// enough, so the frame must not be written. Answers at once, from a cache.
class ScreenElementPrivacyProviding {
public:
    virtual ~ScreenElementPrivacyProviding() = default;
    virtual std::optional<std::vector<PrivacyRegion>> regions(const CaptureDesktopRect& captureFrame,
                                                              const std::optional<CaptureTarget>& target) = 0;
};

}  // namespace brivel
