/*
 * Tests how FrameAdapter moves pictures between decoded frames and QImages. BGRA frames become
 * images that share the frame's buffer. Images become read-only BGRA frames over their own pixels.
 * Other layouts, such as straight-alpha ARGB32 or RGBA, are converted to premultiplied ARGB32. A
 * frame or image with no picture gives none.
 */
#include "MediaEffects/FrameAdapter.h"

#include "TestImages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace brivel {
namespace {

TEST(FrameAdapter, BgraFramesAreSharedNotCopied) {
    const QImage picture = test::texturedImage(16, 8);
    VideoFramePtr frame = test::frameFromImage(picture);
    const uint8_t* pixels = frame->data[0];
    std::optional<QImage> image = FrameAdapter::image(*frame);
    ASSERT_TRUE(image);
    // The same address shows the image wraps the frame's buffer instead of copying it.
    EXPECT_EQ(image->constBits(), pixels);
    frame.reset();  // the image keeps the buffer alive
    EXPECT_EQ(*image, picture);
    image->setPixel(0, 0, qRgb(1, 2, 3));  // drawing detaches a private copy
    EXPECT_NE(image->constBits(), pixels);
}

TEST(FrameAdapter, ImagesBecomeReadOnlyFramesOfTheirPixels) {
    const QImage picture = test::texturedImage(16, 8);
    const VideoFramePtr frame = FrameAdapter::frame(picture);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->format, AV_PIX_FMT_BGRA);
    EXPECT_EQ(frame->data[0], picture.constBits());
    // Even though the frame shares the image's pixels, it reports itself as not writable.
    EXPECT_FALSE(av_frame_is_writable(frame.get())) << "writing would change the caller's image";
    EXPECT_EQ(test::imageOfFrame(*frame), picture);

    // Other formats are converted first; straight alpha becomes premultiplied.
    QImage straight(2, 1, QImage::Format_ARGB32);
    straight.setPixel(0, 0, qRgba(200, 100, 50, 128));
    straight.setPixel(1, 0, qRgba(10, 20, 30, 255));
    const VideoFramePtr converted = FrameAdapter::frame(straight);
    ASSERT_TRUE(converted);
    EXPECT_EQ(test::imageOfFrame(*converted), straight.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    EXPECT_FALSE(FrameAdapter::frame(QImage()));
}

TEST(FrameAdapter, OtherFormatsAreConverted) {
    // RGBA with straight alpha, as a PNG decoder gives it.
    VideoFramePtr rgba(av_frame_alloc());
    // Bytes follow RGBA memory order: red, green, blue, then a straight alpha of 128 for the first
    // pixel.
    rgba->width = 2, rgba->height = 1, rgba->format = AV_PIX_FMT_RGBA;
    ASSERT_GE(av_frame_get_buffer(rgba.get(), 0), 0);
    const uint8_t pixels[8] = {200, 100, 50, 128, 10, 20, 30, 255};
    std::memcpy(rgba->data[0], pixels, sizeof pixels);
    const auto image = FrameAdapter::image(*rgba);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
    QImage expected(2, 1, QImage::Format_ARGB32);
    expected.setPixel(0, 0, qRgba(200, 100, 50, 128));
    expected.setPixel(1, 0, qRgba(10, 20, 30, 255));
    EXPECT_EQ(*image, expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));

    // A freshly allocated frame has no buffer, so no image can be made from it.
    VideoFramePtr empty(av_frame_alloc());
    EXPECT_FALSE(FrameAdapter::image(*empty));
}

}  // namespace
}  // namespace brivel
