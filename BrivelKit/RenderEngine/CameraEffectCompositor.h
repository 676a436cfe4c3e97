#pragma once
// Replaces the background behind the person in a camera picture: a blur of the
// picture itself or a flat colour, let through wherever the person mask is dark.
// Stateless; any thread.

#include "EditModel/CameraBackgroundEffect.h"

#include <QColor>
#include <QImage>

#include <string>

namespace brivel {

struct CameraEffectCompositor {
    // `camera` in any 32-bit format; `mask` (Grayscale8, white = person) is scaled to the
    // camera's size when it differs. Without a mask the picture comes back unchanged.
    // Blur: a Gaussian of standard deviation 20 x intensity, edges repeated outwards so
    // that no dark rim appears. Soft mask values mix both pictures.
    static QImage apply(const CameraBackgroundEffect& effect, const QImage& camera, const QImage* mask);

    // One leading "#" dropped, then 3 digits (each x 17) or 6 digits in either case;
    // anything else is black. Always opaque.
    static QColor color(const std::string& hex);

    static double blurSigma(double intensity) { return 20 * intensity; }
};

}  // namespace brivel
