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
//
// `grabbedAt` is when the frame to be blurred was grabbed (seconds of the host
// clock), absent for a question about no frame in particular. A busy machine
// blurs a frame well after it was grabbed, and the picked elements' windows may
// have moved since: the regions must cover where they were at the grab.
// `frameGrabbed()` is called on the capture thread right after every grab,
// whether the picture changed or not, so the provider can note where the
// windows are then; it must not wait on other work.
class ScreenElementPrivacyProviding {
public:
    virtual ~ScreenElementPrivacyProviding() = default;
    virtual std::optional<std::vector<PrivacyRegion>> regions(const CaptureDesktopRect& captureFrame,
                                                              const std::optional<CaptureTarget>& target,
                                                              std::optional<double> grabbedAt) = 0;
    virtual void frameGrabbed(double /*at*/) {}
};

}  // namespace brivel
