#include "RenderEngine/CameraEffectCompositor.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace brivel {
namespace {

TEST(CameraEffectCompositor, ColourTexts) {
    struct Case {
        const char* text;
        QColor expected;
    };
    const Case cases[] = {
        {"#00ff00", QColor(0, 255, 0)}, {"00FF00", QColor(0, 255, 0)},   {"#0f0", QColor(0, 255, 0)},
        {"0x00ff00", QColor(Qt::black)}, {"#00ff00ff", QColor(Qt::black)}, {"", QColor(Qt::black)},
        {"##0f0", QColor(Qt::black)},    {"#12g", QColor(Qt::black)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CameraEffectCompositor::color(c.text), c.expected);
    }
    EXPECT_DOUBLE_EQ(CameraEffectCompositor::blurSigma(0.7), 14);
}

// A 64 x 64 camera picture: a white square "person" in the middle over black and white stripes.
struct Fixture {
    QImage camera{64, 64, QImage::Format_ARGB32_Premultiplied};
    QImage mask{32, 32, QImage::Format_Grayscale8};  // half size: scaled up by the compositor
    Fixture() {
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) camera.setPixel(x, y, (x / 2) % 2 ? 0xffffffff : 0xff000000);
        for (int y = 24; y < 40; ++y)
            for (int x = 24; x < 40; ++x) camera.setPixel(x, y, 0xffff0000);
        mask.fill(0);
        for (int y = 10; y < 22; ++y)
            std::fill_n(mask.scanLine(y) + 10, 12, uchar(255));
    }
};

TEST(CameraEffectCompositor, ColourAndBlurGoOnlyBehindThePerson) {
    const Fixture f;
    const QImage filled = CameraEffectCompositor::apply(CameraBackgroundEffect::color("#00ff00"), f.camera, &f.mask);
    EXPECT_EQ(filled.pixel(2, 2), qRgb(0, 255, 0));
    EXPECT_EQ(filled.pixel(32, 32), qRgb(255, 0, 0));  // the person is untouched

    const QImage blurred = CameraEffectCompositor::apply(CameraBackgroundEffect::blur(0.2), f.camera, &f.mask);
    EXPECT_EQ(blurred.size(), f.camera.size());
    EXPECT_EQ(blurred.pixel(32, 32), qRgb(255, 0, 0));
    // The stripes average to grey inside; a plain grey picture keeps its grey up to its
    // edges (the edge pixels are repeated outwards, so no dark rim).
    EXPECT_NEAR(qGreen(blurred.pixel(8, 8)), 128, 30);
    QImage grey(64, 64, QImage::Format_ARGB32_Premultiplied);
    grey.fill(qRgb(100, 100, 100));
    const QImage greyBlurred = CameraEffectCompositor::apply(CameraBackgroundEffect::blur(1), grey, &f.mask);
    for (const QPoint p : {QPoint(0, 0), QPoint(63, 63), QPoint(0, 32)}) EXPECT_EQ(greyBlurred.pixel(p), qRgb(100, 100, 100));
    // Without a mask nothing changes.
    EXPECT_EQ(CameraEffectCompositor::apply(CameraBackgroundEffect::blur(1), f.camera, nullptr), f.camera);
}

}  // namespace
}  // namespace brivel
