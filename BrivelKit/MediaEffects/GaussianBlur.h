#pragma once
// A Gaussian blur whose cost per pixel does not grow with the radius: three box
// passes (running sums) in each direction, with box widths chosen so that the
// chain has the variance of a Gaussian of the given standard deviation.
//
// Images are 32-bit BGRA in memory: QImage::Format_ARGB32_Premultiplied, or
// Format_RGB32, whose fourth byte is ignored and read as opaque.

#include <QImage>
#include <QRect>

#include <array>

namespace brivel {

struct GaussianBlur {
    enum class Compose {
        replace,     // the blurred pixels replace the target's
        sourceOver,  // the blurred pixels are composited over the target's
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
    static void blur(const QImage& source, QRect rect, double sigma, QImage& target, Compose compose);
};

}  // namespace brivel
