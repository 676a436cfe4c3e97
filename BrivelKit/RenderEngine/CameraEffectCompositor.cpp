/*
 * Puts a new background behind the person in a camera picture. color parses the fill colour. apply
 * builds a background the size of the picture, by blurring the picture or filling it with that
 * colour, then mixes person and background pixel by pixel, weighted by the grey mask.
 */
#include "RenderEngine/CameraEffectCompositor.h"

#include "MediaEffects/GaussianBlur.h"

#include <algorithm>
#include <cctype>

namespace brivel {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

QColor CameraEffectCompositor::color(const std::string& hex) {
    // Lowercased first, so hexDigit only has to know lowercase letters.
    std::string digits = !hex.empty() && hex.front() == '#' ? hex.substr(1) : hex;
    std::transform(digits.begin(), digits.end(), digits.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // An empty string passes this test, and then falls to black because it has neither 3 nor 6
    // digits.
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return hexDigit(c) >= 0; })) return Qt::black;
    // Short digits are doubled by x17, so "#f80" gives (255, 136, 0).
    if (digits.size() == 3) return QColor(hexDigit(digits[0]) * 17, hexDigit(digits[1]) * 17, hexDigit(digits[2]) * 17);
    if (digits.size() == 6) {
        const auto byte = [&](int i) { return hexDigit(digits[i]) * 16 + hexDigit(digits[i + 1]); };
        return QColor(byte(0), byte(2), byte(4));
    }
    return Qt::black;
}

QImage CameraEffectCompositor::apply(const CameraBackgroundEffect& effect, const QImage& camera, const QImage* mask) {
    // With no usable mask or picture the input comes back unconverted.
    if (!mask || mask->isNull() || camera.isNull()) return camera;
    const QImage picture = camera.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage background(picture.size(), QImage::Format_ARGB32_Premultiplied);
    if (const CameraBackgroundEffect::Blur* blur = effect.asBlur()) {
        GaussianBlur::blur(picture, picture.rect(), blurSigma(blur->intensity), background, GaussianBlur::Compose::replace);
    } else if (const CameraBackgroundEffect::Color* fill = effect.asColor()) {
        background.fill(color(fill->hex));
    }
    QImage weights = mask->convertToFormat(QImage::Format_Grayscale8);
    // Smooth scaling gives the mask soft edges where it is enlarged.
    if (weights.size() != picture.size())
        weights = weights.scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QImage result(picture.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y) {
        const auto* person = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        const auto* behind = reinterpret_cast<const QRgb*>(background.constScanLine(y));
        const uchar* weight = weights.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            const int m = weight[x];
            // Rounded weighted mean of the two pixels: m 255 gives the person, m 0 the background,
            // and m 128 with 200 over 0 gives 100. Both inputs are premultiplied, so mixing them
            // linearly keeps the result premultiplied.
            const auto mix = [&](int a, int b) { return (a * m + b * (255 - m) + 127) / 255; };
            out[x] = qRgba(mix(qRed(person[x]), qRed(behind[x])), mix(qGreen(person[x]), qGreen(behind[x])),
                           mix(qBlue(person[x]), qBlue(behind[x])), mix(qAlpha(person[x]), qAlpha(behind[x])));
        }
    }
    return result;
}

}  // namespace brivel
