#pragma once
// The clean-up a camera picture gets when it is the whole video (a camera-only
// take): grain is smoothed, edges are kept and slightly sharpened, then the
// luminance is sharpened, so a webcam picture blown up to the frame looks less
// muddy.
//
// Noise reduction: where a pixel differs from the mean of its neighbours by no
// more than `noiseLevel` (in 0 ... 1 of full scale) the difference counts as
// grain and the mean replaces it; from twice that difference on it counts as
// detail and is raised by `noiseSharpness`; in between the two blend. Luminance
// sharpening: an unsharp mask of the luminance alone (radius `sharpenRadius`),
// added to all three colours alike, so colours do not fringe.
//
// Stateless; any thread. The work is done in the picture module (VisionModule.h); where it
// cannot be opened, the picture is left as it is.

#include <QImage>
#include <QRect>

namespace brivel {

struct CameraPictureFilter {
    static constexpr double noiseLevel = 0.015;
    static constexpr double noiseSharpness = 0.35;
    static constexpr double luminanceSharpness = 0.22;
    static constexpr double sharpenRadius = 1.69;

    // Filters `area` of `image` (32-bit, opaque) in place; the rest is untouched.
    static void apply(QImage& image, const QRect& area);
};

}  // namespace brivel
