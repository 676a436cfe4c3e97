/*
 * Evaluates the zoom at a source time. transform scans the regions in list order and takes the
 * first one that holds the time. It then blends identity toward that region by progress, which is
 * the lower of an ease-in and an ease-out smoothstep.
 */
#include "ZoomInterpolation.h"

#include <cmath>

namespace brivel {

ZoomTransform ZoomInterpolation::transform(double at, const std::vector<ZoomRegion>& regions) {
    for (const ZoomRegion& r : regions) {
        if (!(r.startTime <= at && at <= r.endTime)) continue;
        const double p = progress(at, r);
        // The blend is linear. With p 0.5, zoom 3 and x 80, scale is 2 and focusX is 65.
        return {1 + (r.zoom - 1) * p, 50 + (r.x - 50) * p, 50 + (r.y - 50) * p};
    }
    return ZoomTransform::identity();
}

double ZoomInterpolation::progress(double at, const ZoomRegion& region) {
    const double length = region.endTime - region.startTime;
    const double eases = region.easeIn + region.easeOut;
    double easeIn = region.easeIn;
    double easeOut = region.easeOut;
    if (length < eases && eases > 0) {
        // Example: eases of 0.5 and 0.5 on a 0.6 s region become 0.3 each.
        easeIn = region.easeIn * length / eases;
        easeOut = region.easeOut * length / eases;
    }
    const double in = easeIn > 0 ? smoothstep((at - region.startTime) / easeIn) : 1;
    const double out = easeOut > 0 ? smoothstep((region.endTime - at) / easeOut) : 1;
    return in < out ? in : out;
}

double ZoomInterpolation::smoothstep(double value) {
    double c = value;
    if (std::isnan(c) || c < 0) c = 0;
    if (c > 1) c = 1;
    return c * c * (3 - 2 * c);
}

}  // namespace brivel
