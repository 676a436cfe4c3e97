/*
 * Checks that PrivacyCanvas, which draws into memory it reuses, produces exactly what
 * PrivacyRenderer::image draws on a fresh copy of the same picture. yuvFrame makes a YUV420P frame
 * by converting the picture with swscale, and translucentImage makes a picture whose alpha varies.
 * Each input format goes through a sequence of region lists on one canvas. Any pixels left over
 * from the previous frame's regions therefore show up as a mismatch. A frame with no picture must
 * give null.
 */
#include "MediaEffects/PrivacyCanvas.h"

#include "MediaEffects/FrameAdapter.h"
#include "TestImages.h"

#include "Foundation/FfmpegHandles.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

namespace brivel {
namespace {

PrivacyRegion region(double x, double y, double width, double height, PrivacyRegion::Mode mode, double strength = 24,
                     double start = 0) {
    // The region has no end time, so it stays active from its start onward.
    return PrivacyRegion{"R", x, y, width, height, mode, strength, start, std::nullopt};
}

VideoFramePtr yuvFrame(const QImage& image) {
    VideoFramePtr frame(av_frame_alloc());
    frame->width = image.width();
    frame->height = image.height();
    frame->format = AV_PIX_FMT_YUV420P;
    // If the buffer cannot be allocated the helper returns null, which the ASSERT_TRUE on c.frame
    // catches.
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    // A QImage in 32-bit ARGB format stores bytes as B, G, R, A on little-endian machines, so the
    // image can be read as BGRA.
    const SwsContextPtr sws(sws_getContext(image.width(), image.height(), AV_PIX_FMT_BGRA, image.width(),
                                           image.height(), AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
    const uint8_t* planes[4] = {image.constBits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(sws.get(), planes, strides, 0, image.height(), frame->data, frame->linesize);
    return frame;
}

// Translucent in places, as a picture with alpha may be.
QImage translucentImage(int width, int height) {
    // The picture is converted to straight ARGB32 so that setPixel keeps the colour and only
    // replaces alpha. Premultiplying afterwards makes the colours consistent with that alpha.
    QImage straight = test::texturedImage(width, height, 5).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb p = straight.pixel(x, y);
            // Alpha varies across the picture: (0, 0) is fully transparent and (10, 2) has alpha
            // 76.
            straight.setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), (x * 7 + y * 3) % 256));
        }
    return straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The canvas draws in memory it keeps, in place; what it draws must be what a fresh
// image of the picture with the regions applied to it shows, frame after frame, whatever
// the previous frame's regions left in that memory.
TEST(PrivacyCanvas, DrawsWhatTheRendererDrawsOnAFreshImage) {
    const QImage opaque = test::texturedImage(160, 90, 3);
    const PrivacyRegion first = region(0.1, 0.1, 0.5, 0.4, PrivacyRegion::Mode::blur);
    const PrivacyRegion overlapping = region(0.4, 0.3, 0.5, 0.4, PrivacyRegion::Mode::blur, 60);
    const PrivacyRegion nearby = region(0.62, 0.05, 0.2, 0.2, PrivacyRegion::Mode::blur, 40);  // reads the first's pixels
    const PrivacyRegion black = region(0.7, 0.6, 0.2, 0.3, PrivacyRegion::Mode::solid);
    // This region starts at 5, so it must not show at time 0.
    const PrivacyRegion later = region(0, 0, 1, 1, PrivacyRegion::Mode::blur, 24, 5);  // not active at 0
    const std::vector<std::vector<PrivacyRegion>> frames = {
        {first, overlapping, nearby, black, later}, {nearby, black}, {overlapping, first}, {}, {first}};
    struct Case { const char* name; VideoFramePtr frame; };
    Case cases[] = {
        {"decoded YUV", yuvFrame(opaque)},
        {"BGRA", test::frameFromImage(opaque)},
        {"BGRA with translucent pixels", test::frameFromImage(translucentImage(160, 90))},
        {"BGR0", test::frameFromImage(opaque, AV_PIX_FMT_BGR0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.frame);
        // The expected picture is taken from the same frame, so differences from YUV conversion do
        // not count against the canvas.
        const std::optional<QImage> picture = FrameAdapter::image(*c.frame);
        ASSERT_TRUE(picture);
        PrivacyCanvas canvas;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            SCOPED_TRACE(i);
            const AVFrame* drawn = canvas.draw(*c.frame, frames[i], 0);
            ASSERT_TRUE(drawn);
            // The canvas always hands back BGRA, whatever format came in.
            ASSERT_EQ(drawn->format, AV_PIX_FMT_BGRA);
            EXPECT_EQ(test::imageOfFrame(*drawn), PrivacyRenderer::image(*picture, frames[i], 0));
        }
    }
    VideoFramePtr empty(av_frame_alloc());
    // A frame with no size and no buffers gives nullptr.
    EXPECT_EQ(PrivacyCanvas().draw(*empty, {first}, 0), nullptr);
}

}  // namespace
}  // namespace brivel
