/*
 * Tests GaussianBlur against an exact Gaussian computed in doubles. It checks the choice of box
 * widths, how edges are handled, the limit on sigma, use in place, padded opaque sources and the
 * two ways the result can be composed. referenceBlur does a horizontal pass into a temporary
 * buffer and then a vertical pass over that buffer. Both passes clamp coordinates so that edge
 * pixels repeat, which is the edge behaviour the blur tests expect. Each test builds its own
 * images, so they do not depend on each other.
 */
#include "MediaEffects/GaussianBlur.h"

#include "TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace brivel {
namespace {

// Exact separable Gaussian (kernel to 4 sigma) of one channel, edge pixels repeated.
std::vector<double> referenceBlur(const std::vector<double>& in, int width, int height, double sigma) {
    // The kernel reaches ceil(4 sigma) on each side: sigma 1.5 gives radius 6 and 13 taps, and
    // sigma 6 gives radius 24 and 49 taps.
    const int radius = int(std::ceil(4 * sigma));
    std::vector<double> kernel(2 * radius + 1);
    double total = 0;
    // Each weight is stored and also added to total in the same statement; the weights are not
    // normalised yet.
    for (int i = -radius; i <= radius; ++i) total += kernel[i + radius] = std::exp(-0.5 * i * i / (sigma * sigma));
    // Dividing by the sum makes the weights add up to 1, so a flat input stays flat apart from
    // floating-point rounding.
    for (double& k : kernel) k /= total;
    std::vector<double> tmp(in.size()), out(in.size());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double s = 0;
            // Clamping the column repeats the edge pixel: at x = 0 with i = -3, column 0 is read
            // again.
            for (int i = -radius; i <= radius; ++i) s += kernel[i + radius] * in[y * width + std::clamp(x + i, 0, width - 1)];
            tmp[y * width + x] = s;
        }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double s = 0;
            // The vertical pass reads tmp and not in, so the two 1-D passes together give the
            // separable 2-D Gaussian.
            for (int i = -radius; i <= radius; ++i) s += kernel[i + radius] * tmp[std::clamp(y + i, 0, height - 1) * width + x];
            out[y * width + x] = s;
        }
    return out;
}

TEST(GaussianBlur, BoxChainHasTheGaussiansVariance) {
    // A box of width 1 has variance (1·1−1)/12 = 0, so zero, negative, NaN and infinite sigmas all
    // leave the picture unchanged.
    EXPECT_EQ(GaussianBlur::boxWidths(0), (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(GaussianBlur::boxWidths(-3), (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(GaussianBlur::boxWidths(std::numeric_limits<double>::quiet_NaN()), (std::array<int, 3>{1, 1, 1}));
    EXPECT_EQ(GaussianBlur::boxWidths(std::numeric_limits<double>::infinity()), (std::array<int, 3>{1, 1, 1}));
    // Sigma 24: 2·(47²−1)/12 + (49²−1)/12 = 368 + 200 = 568, and √568 ≈ 23.83, which is within the
    // tolerance of 1.5.
    EXPECT_EQ(GaussianBlur::boxWidths(24), (std::array<int, 3>{47, 47, 49}));
    for (double sigma : {0.8, 1.0, 2.5, 6.0, 24.0, 48.0, 80.0, 160.0}) {
        SCOPED_TRACE(sigma);
        double variance = 0;
        for (int w : GaussianBlur::boxWidths(sigma)) {
            // Odd widths keep each box centred on a pixel.
            EXPECT_EQ(w % 2, 1);
            // A box of w taps has variance (w²−1)/12, and the variances of chained convolutions
            // add.
            variance += (double(w) * w - 1) / 12;
        }
        // The tolerance grows with sigma: 0.34 at sigma 0.8 and 8.3 at sigma 160.
        EXPECT_NEAR(std::sqrt(variance), sigma, 0.05 * sigma + 0.3);
        // The chain reads about three standard deviations around a rectangle.
        EXPECT_NEAR(GaussianBlur::reach(sigma), 3 * sigma, 0.1 * sigma + 2);
    }
}

TEST(GaussianBlur, MatchesAGaussianWithEdgesRepeated) {
    // Big squares of full contrast, the blurred rectangle touching the image's left and top edges.
    const int width = 120, height = 90;
    // The squares alternate between white and (0, 40, 0), so the green channel steps between 255
    // and 40.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, ((x / 20 + y / 15) % 2) ? qRgb(255, 255, 255) : qRgb(0, 40, 0));
    std::vector<double> green(width * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) green[y * width + x] = qGreen(image.pixel(x, y));

    for (double sigma : {1.5, 6.0}) {
        SCOPED_TRACE(sigma);
        const std::vector<double> expected = referenceBlur(green, width, height, sigma);
        QImage out = image.copy();
        // Every pixel is compared with a reference taken over the whole image. So near the
        // rectangle's right and bottom sides, the output is expected to draw on source pixels
        // outside the rectangle.
        const QRect rect(0, 0, 80, 60);
        GaussianBlur::blur(image, rect, sigma, out, GaussianBlur::Compose::replace);
        double worst = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!rect.contains(x, y)) {
                    // The blur must leave pixels outside the rectangle exactly as they were.
                    ASSERT_EQ(out.pixel(x, y), image.pixel(x, y)) << x << "," << y;
                    continue;
                }
                worst = std::max(worst, std::abs(qGreen(out.pixel(x, y)) - expected[y * width + x]));
                // An opaque source must give a fully opaque result.
                ASSERT_EQ(qAlpha(out.pixel(x, y)), 255);
            }
        // Three boxes are not exactly a Gaussian: within 2.5 % of the full contrast.
        EXPECT_LE(worst, 0.025 * 255);
    }
}

// Sigma 0.3 barely blurs and 40 goes far past the frame; the result must still be exactly equal,
// with no drift from rounding.
TEST(GaussianBlur, UniformAreasStayExactlyTheSame) {
    // Edge repetition: a flat frame blurred up to its borders neither darkens nor fades.
    const QImage flat = test::solidImage(50, 40, qRgb(200, 100, 50));
    for (double sigma : {0.3, 3.0, 40.0}) {
        QImage out = flat.copy();
        GaussianBlur::blur(flat, flat.rect(), sigma, out, GaussianBlur::Compose::replace);
        EXPECT_EQ(out, flat) << sigma;
    }
}

TEST(GaussianBlur, HugeSigmaIsLimitedToTheImage) {
    const QImage textured = test::texturedImage(40, 30);
    // For a 40×30 image the largest sigma allowed is 5.
    EXPECT_DOUBLE_EQ(GaussianBlur::maximumSigma(textured.size()), 5);
    QImage limited = textured.copy(), huge = textured.copy();
    GaussianBlur::blur(textured, textured.rect(), 5, limited, GaussianBlur::Compose::replace);
    // A sigma of 1e12 must give the same result as sigma 5, so sigma is limited to maximumSigma.
    GaussianBlur::blur(textured, textured.rect(), 1e12, huge, GaussianBlur::Compose::replace);
    EXPECT_EQ(huge, limited);
}

TEST(GaussianBlur, InPlaceAndOpaqueSources) {
    const QImage textured = test::texturedImage(40, 30);
    QImage separate = textured.copy();
    GaussianBlur::blur(textured, QRect(5, 5, 20, 15), 3, separate, GaussianBlur::Compose::replace);
    QImage inPlace = textured.copy();
    // Source and target are the same image; reading pixels that have already been overwritten
    // would make this differ from the separate case.
    GaussianBlur::blur(inPlace, QRect(5, 5, 20, 15), 3, inPlace, GaussianBlur::Compose::replace);
    EXPECT_EQ(inPlace, separate);
    // The blur must actually change something, otherwise the equality above would prove nothing.
    EXPECT_NE(inPlace, textured);

    // An RGB32 source whose padding byte holds garbage reads as opaque.
    QImage padded(textured.size(), QImage::Format_RGB32);
    for (int y = 0; y < padded.height(); ++y)
        for (int x = 0; x < padded.width(); ++x)
            reinterpret_cast<quint32*>(padded.scanLine(y))[x] = (textured.pixel(x, y) & 0x00ffffffu) | (quint32(x * 7) << 24);
    QImage fromPadded = textured.copy();
    GaussianBlur::blur(padded, QRect(5, 5, 20, 15), 3, fromPadded, GaussianBlur::Compose::replace);
    // The padding byte must be ignored, so the result equals the blur of the opaque source.
    EXPECT_EQ(fromPadded, separate);
}

TEST(GaussianBlur, TranslucentResultIsCompositedOverTheTarget) {
    // Half-transparent white source blurred over opaque black: premultiplied source-over.
    const QImage source = test::solidImage(20, 20, qRgba(128, 128, 128, 128));
    QImage target = test::solidImage(20, 20, qRgb(0, 0, 0));
    GaussianBlur::blur(source, QRect(0, 0, 10, 10), 2, target, GaussianBlur::Compose::sourceOver);
    // In premultiplied source-over the colour is 128 + 0·(1 − 128/255) = 128 and alpha is 128 +
    // 255·(127/255) = 255. The flat source stays flat under the blur.
    EXPECT_EQ(target.pixel(3, 3), qRgba(128, 128, 128, 255));
    // The pixel at (15, 15) is outside the rectangle, so it stays black.
    EXPECT_EQ(target.pixel(15, 15), qRgb(0, 0, 0));
    QImage replaced = test::solidImage(20, 20, qRgb(0, 0, 0));
    GaussianBlur::blur(source, QRect(0, 0, 10, 10), 2, replaced, GaussianBlur::Compose::replace);
    // Replace writes the source pixel as it is, keeping its alpha of 128.
    EXPECT_EQ(replaced.pixel(3, 3), qRgba(128, 128, 128, 128));
}

}  // namespace
}  // namespace brivel
