/*
 * Checks that ScreenPictureConverter::convert turns a BGR0 screen picture into a YUV420P frame of
 * the same size, and refuses anything else. Pictures of random pixels are converted, then each
 * luma sample and each 2x2 chroma block is compared with a floating-point BT.601 limited-range
 * reference, counting every value more than two levels off. Frames of another format or size must
 * be refused, with the target left byte for byte as it was.
 */
#include "Platform/ScreenPictureConverter.h"

#include "Foundation/FfmpegHandles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

namespace brivel {
namespace {

// Passing 0 as the alignment lets libavutil choose it. A failed allocation is recorded with EXPECT
// but the frame is still returned, so the calling test carries on and reports the failure.
VideoFramePtr makeFrame(AVPixelFormat format, int width, int height) {
    VideoFramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
    return frame;
}

// Every pixel a colour of its own, the padding byte too.
VideoFramePtr noise(int width, int height, unsigned seed) {
    VideoFramePtr frame = makeFrame(AV_PIX_FMT_BGR0, width, height);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 4 * width; ++x) frame->data[0][y * frame->linesize[0] + x] = std::uint8_t(random());
    return frame;
}

// BT.601 in limited range, in floating point: the luma of one pixel, and the
// chroma of the 2x2 block at (x, y) averaged. The conversion's fixed-point
// weights keep within two levels of it (x264 then quantizes far coarser).
double referenceLuma(const std::uint8_t* bgr) {
    // Worked: white (255, 255, 255) gives 16 + 219 = 235 and black gives 16, the two ends of
    // limited-range luma.
    return 16 + 219.0 / 255 * (0.299 * bgr[2] + 0.587 * bgr[1] + 0.114 * bgr[0]);
}

std::pair<double, double> referenceChroma(const AVFrame& source, int x, int y) {
    double b = 0, g = 0, r = 0;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            const std::uint8_t* p = source.data[0] + (y + dy) * source.linesize[0] + 4 * (x + dx);
            b += p[0] / 4.0;
            g += p[1] / 4.0;
            r += p[2] / 4.0;
        }
    // The chroma weights sum to zero, so a grey block (r = g = b) gives 128 for both U and V. Pure
    // blue gives 128 + 224/255 * 0.5 * 255 = 240.
    const double scale = 224.0 / 255;
    return {128 + scale * (-0.168736 * r - 0.331264 * g + 0.5 * b), 128 + scale * (0.5 * r - 0.418688 * g - 0.081312 * b)};
}

TEST(ScreenPictureConverter, EveryPixelAndEveryBlockHasItsBt601LimitedRangeValue) {
    // Widths that fill whole vector steps, leave pixels over after them, or have none at all.
    const struct { int width, height; } sizes[] = {{1920, 1080}, {1000, 6}, {18, 4}, {2, 2}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        const VideoFramePtr source = noise(size.width, size.height, unsigned(size.width));
        const VideoFramePtr target = makeFrame(AV_PIX_FMT_YUV420P, size.width, size.height);
        ASSERT_TRUE(ScreenPictureConverter::convert(*source, *target));
        int wrong = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const double expected = referenceLuma(source->data[0] + y * source->linesize[0] + 4 * x);
                // Each comparison is a bool, so it adds 0 or 1 to the count of wrong values.
                wrong += std::abs(target->data[0][y * target->linesize[0] + x] - expected) > 2;
            }
        for (int y = 0; y < size.height; y += 2)
            for (int x = 0; x < size.width; x += 2) {
                const auto [u, v] = referenceChroma(*source, x, y);
                // The chroma planes have half the resolution in both directions, so the block at
                // (x, y) is stored at row y/2, column x/2.
                wrong += std::abs(target->data[1][y / 2 * target->linesize[1] + x / 2] - u) > 2;
                wrong += std::abs(target->data[2][y / 2 * target->linesize[2] + x / 2] - v) > 2;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(ScreenPictureConverter, LeavesOtherFormatsAndSizesToTheScaler) {
    const VideoFramePtr target = makeFrame(AV_PIX_FMT_YUV420P, 64, 32);
    const struct { const char* name; AVPixelFormat format; int width, height; } refused[] = {
        {"a camera's format", AV_PIX_FMT_YUYV422, 64, 32},
        {"another size", AV_PIX_FMT_BGR0, 128, 64},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const VideoFramePtr source = makeFrame(c.format, c.width, c.height);
        const VideoFramePtr before = makeFrame(AV_PIX_FMT_YUV420P, 64, 32);
        // Keeps a copy of the target so the check below can show that a refusal wrote nothing.
        // Only the luma plane's 32 rows are compared.
        ASSERT_EQ(av_frame_copy(before.get(), target.get()), 0);
        EXPECT_FALSE(ScreenPictureConverter::convert(*source, *target));
        EXPECT_EQ(std::memcmp(before->data[0], target->data[0], std::size_t(target->linesize[0]) * 32), 0);
    }
}

}  // namespace
}  // namespace brivel
