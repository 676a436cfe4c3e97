#pragma once
// A Gaussian blur whose cost per pixel does not grow with the radius: three box
// passes (running sums) in each direction, with box widths chosen so that the
// chain has the variance of a Gaussian of the given standard deviation.
//
// Images are 32-bit BGRA in memory: QImage::Format_ARGB32_Premultiplied, or
// Format_RGB32, whose fourth byte is ignored and read as opaque.

#include "ScratchBuffer.h"

#include <QImage>
#include <QRect>

#include <array>
#include <cstdint>

namespace brivel {

struct GaussianBlur {
    enum class Compose {
        replace,     // the blurred pixels replace the target's
        sourceOver,  // the blurred pixels are composited over the target's
    };

    // Working memory kept between calls by its owner, so that steady use allocates nothing
    // and touches no fresh pages. One thread at a time.
    struct Workspace {
        ScratchBuffer<std::uint16_t> a, b;
        ScratchBuffer<std::int32_t> sums;
    };

    // Odd widths of the three box passes; all 1 (no blur) when sigma is not above 0 or not finite.
    static std::array<int, 3> boxWidths(double sigma);
    // How many pixels beyond each side of a rectangle the blur reads (about 3 sigma).
    static int reach(double sigma);
    // The largest standard deviation used on an image (an eighth of its longer side);
    // beyond it the working memory would grow without any visible difference.
    static double maximumSigma(QSize imageSize);

    // Blurs the pixels of `source` inside `rect` (sigma limited to maximumSigma), reading
    // up to reach(sigma) pixels around it, with the image's edge pixels repeated outwards
    // past its border, and writes the result into the same rectangle of `target`. `rect` is cut to the source's extent;
    // `target` must be ARGB32_Premultiplied and at least as large as `source`.
    // Source and target may be the same image.
    // Works in memory kept per thread.
    static void blur(const QImage& source, QRect rect, double sigma, QImage& target, Compose compose);
    // The same, in the caller's working memory.
    static void blur(const QImage& source, QRect rect, double sigma, QImage& target, Compose compose,
                     Workspace& workspace);
    // The blurred pixels of `rect` (cut to the source's extent), as blur() makes them, written
    // into `layer` from its top-left pixel; `layer` (ARGB32_Premultiplied) is made anew only
    // when its size differs. Returns the rectangle blurred (empty: none, `layer` untouched).
    static QRect blurLayer(const QImage& source, QRect rect, double sigma, QImage& layer, Workspace& workspace);
    // Composites `layer` (ARGB32_Premultiplied) over `target` with its top-left pixel at `at`,
    // rounded as blur() composites (opaque pixels replace the target's). The layer must lie
    // inside the target.
    static void composeOver(const QImage& layer, QImage& target, QPoint at);
};

}  // namespace brivel
