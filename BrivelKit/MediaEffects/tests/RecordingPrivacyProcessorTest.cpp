/*
 * Tests RecordingPrivacyProcessor::process. It takes a captured frame, the regions and an optional
 * overlay, and returns either the input frame itself, a new BGRA frame from a pool, or null. The
 * tests cover pass-through, copied timing, region times being ignored, regions drawn before the
 * overlay, padded BGR0 input, format conversion, a limit of six pooled frames in use, rebuilding
 * the pool when the frame size changes, and frames released on another thread. framesInUse counts
 * pooled frames still held downstream.
 */
#include "MediaEffects/RecordingPrivacyProcessor.h"

#include "MediaEffects/PrivacyRenderer.h"
#include "TestImages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <chrono>
#include <thread>
#include <vector>

namespace brivel {
namespace {

PrivacyRegion liveRegion(PrivacyRegion::Mode mode, double start = 0, std::optional<double> end = std::nullopt) {
    // The region covers the middle of the frame, 0.25 to 0.75 of each side.
    return PrivacyRegion{"live", 0.25, 0.25, 0.5, 0.5, mode, 24, start, end};
}

VideoFramePtr timedFrame(const QImage& image, AVPixelFormat format = AV_PIX_FMT_BGRA) {
    VideoFramePtr frame = test::frameFromImage(image, format);
    // The timing fields are all set to different values so expectSameTiming notices any field that
    // is not copied. A pts of 9000 in a time base of 1/90000 is 0.1 s.
    frame->pts = 9000;
    frame->pkt_dts = 8999;
    frame->pkt_duration = 1500;
    frame->time_base = AVRational{1, 90000};
    return frame;
}

void expectSameTiming(const AVFrame& a, const AVFrame& b) {
    EXPECT_EQ(a.pts, b.pts);
    EXPECT_EQ(a.pkt_dts, b.pkt_dts);
    EXPECT_EQ(a.pkt_duration, b.pkt_duration);
    // av_cmp_q returns 0 for equal rationals.
    EXPECT_EQ(av_cmp_q(a.time_base, b.time_base), 0);
}

AnnotationOverlay redSquare() {
    QImage square(4, 4, QImage::Format_ARGB32_Premultiplied);
    square.fill(qRgb(255, 0, 0));
    // The 4×4 square placed at (2, 3) covers columns 2–5 and rows 3–6.
    return AnnotationOverlay{square, QPoint(2, 3)};
}

TEST(RecordingPrivacyProcessor, NothingToBurnPassesTheFrameThrough) {
    RecordingPrivacyProcessor processor;
    const VideoFramePtr input = timedFrame(test::texturedImage(32, 18));
    const VideoFramePtr output = processor.process(*input, {});
    ASSERT_TRUE(output);
    // With no regions and no overlay, the input's own buffer is returned, and no pooled frame is
    // taken.
    EXPECT_EQ(output->data[0], input->data[0]) << "the very same pixels, no copy";
    expectSameTiming(*output, *input);
    EXPECT_EQ(processor.framesInUse(), 0);
}

TEST(RecordingPrivacyProcessor, OverlayAloneMakesANewFrameWithTheInputsTiming) {
    RecordingPrivacyProcessor processor;
    processor.overlay = redSquare();
    const QImage picture = test::texturedImage(32, 18);
    const VideoFramePtr input = timedFrame(picture);
    const VideoFramePtr output = processor.process(*input, {});
    ASSERT_TRUE(output);
    EXPECT_NE(output->data[0], input->data[0]);
    EXPECT_EQ(output->format, AV_PIX_FMT_BGRA);
    expectSameTiming(*output, *input);
    const QImage result = test::imageOfFrame(*output);
    // Only the overlay's 4×4 square may change.
    EXPECT_EQ(test::changedArea(picture, result), QRect(2, 3, 4, 4));
    EXPECT_EQ(result.pixel(3, 4), qRgb(255, 0, 0));
    EXPECT_EQ(test::imageOfFrame(*input), picture) << "the input is never changed";
}

TEST(RecordingPrivacyProcessor, AppliesEveryRegionWhateverItsTimes) {
    const QImage picture = test::texturedImage(48, 40);
    const VideoFramePtr input = timedFrame(picture);
    const QImage expected = PrivacyRenderer::image(picture, {liveRegion(PrivacyRegion::Mode::blur)}, 0);
    // One region starts at 100 and the other ends at −3, so neither would be active at time 0 in
    // the renderer. The processor must still burn both, just like a region that is always active.
    for (const PrivacyRegion& r : {liveRegion(PrivacyRegion::Mode::blur, 100), liveRegion(PrivacyRegion::Mode::blur, 0, -3)}) {
        RecordingPrivacyProcessor processor;
        const VideoFramePtr output = processor.process(*input, {r});
        ASSERT_TRUE(output);
        EXPECT_EQ(test::imageOfFrame(*output), expected);
    }
}

TEST(RecordingPrivacyProcessor, BurnsRegionsThenOverlay) {
    RecordingPrivacyProcessor processor;
    processor.overlay = AnnotationOverlay{test::solidImage(48, 40, qRgba(0, 0, 128, 128)), QPoint(0, 0)};
    const QImage picture = test::solidImage(48, 40, qRgb(255, 255, 255));
    const VideoFramePtr output = processor.process(*timedFrame(picture), {liveRegion(PrivacyRegion::Mode::solid)});
    ASSERT_TRUE(output);
    const QImage result = test::imageOfFrame(*output);
    // Inside the black region, the premultiplied blue (0, 0, 128, 128) drawn over black gives 0 +
    // 128 in the blue channel.
    EXPECT_EQ(result.pixel(24, 20), qRgb(0, 0, 128)) << "half-transparent blue over black";
    // Over white, red and green become 255·127/255 = 127 and blue becomes 128 + 127 = 255.
    EXPECT_EQ(result.pixel(2, 2), qRgb(127, 127, 255)) << "half-transparent blue over white";
}

TEST(RecordingPrivacyProcessor, OpaqueFramesWithPaddingComeOutOpaque) {
    // BGR0 as X11 delivers it: the fourth byte is padding with any value.
    const QImage picture = test::texturedImage(40, 30, 3);
    QImage padded = picture.copy();
    for (int y = 0; y < padded.height(); ++y)
        for (int x = 0; x < padded.width(); ++x)
            reinterpret_cast<quint32*>(padded.scanLine(y))[x] &= 0x00ffffffu | (quint32(x + y) << 24);
    RecordingPrivacyProcessor processor;
    const auto regions = std::vector{liveRegion(PrivacyRegion::Mode::blur)};
    const VideoFramePtr fromPadded = processor.process(*timedFrame(padded, AV_PIX_FMT_BGR0), regions);
    const VideoFramePtr fromOpaque = processor.process(*timedFrame(picture), regions);
    ASSERT_TRUE(fromPadded && fromOpaque);
    // Padding must not leak into the result, so the padded frame must come out the same as the
    // opaque one.
    EXPECT_EQ(test::imageOfFrame(*fromPadded), test::imageOfFrame(*fromOpaque));
}

TEST(RecordingPrivacyProcessor, OtherPixelFormatsAreConverted) {
    VideoFramePtr yuv(av_frame_alloc());
    yuv->width = 32, yuv->height = 16, yuv->format = AV_PIX_FMT_YUV420P;
    ASSERT_GE(av_frame_get_buffer(yuv.get(), 0), 0);
    // Mid grey in limited range.
    for (int y = 0; y < 16; ++y) std::memset(yuv->data[0] + y * yuv->linesize[0], 126, 32);
    for (int plane : {1, 2})
        for (int y = 0; y < 8; ++y) std::memset(yuv->data[plane] + y * yuv->linesize[plane], 128, 16);
    RecordingPrivacyProcessor processor;
    // The overlay makes the processor produce a new frame even though there are no regions, so the
    // conversion is exercised.
    processor.overlay = redSquare();
    const VideoFramePtr output = processor.process(*yuv, {});
    ASSERT_TRUE(output);
    const QImage result = test::imageOfFrame(*output);
    // The pixel at (20, 10) is outside the red square, so it shows the converted grey.
    EXPECT_NEAR(qGreen(result.pixel(20, 10)), 128, 3);
    EXPECT_EQ(qAlpha(result.pixel(20, 10)), 255);
}

TEST(RecordingPrivacyProcessor, FrameWithoutPictureGivesNone) {
    RecordingPrivacyProcessor processor;
    VideoFramePtr empty(av_frame_alloc());
    // A frame that has no picture must give an empty result, not a frame.
    EXPECT_FALSE(processor.process(*empty, {liveRegion(PrivacyRegion::Mode::solid)}));
}

TEST(RecordingPrivacyProcessor, SeventhFrameInUseIsNotProcessed) {
    RecordingPrivacyProcessor processor;
    const VideoFramePtr input = timedFrame(test::texturedImage(32, 18));
    const auto regions = std::vector{liveRegion(PrivacyRegion::Mode::solid)};
    std::vector<VideoFramePtr> downstream;
    for (int i = 0; i < 6; ++i) {
        // All six outputs are held here, standing in for frames still with the encoder.
        downstream.push_back(processor.process(*input, regions));
        ASSERT_TRUE(downstream.back()) << i;
    }
    EXPECT_EQ(processor.framesInUse(), 6);
    // A seventh frame is refused while all six pooled frames are held.
    EXPECT_FALSE(processor.process(*input, regions));
    // Still usable: once the encoder lets go of one, the next frame is processed in it.
    uint8_t* released = downstream.front()->data[0];
    downstream.erase(downstream.begin());
    const VideoFramePtr next = processor.process(*input, regions);
    ASSERT_TRUE(next);
    // Releasing a frame returns its buffer to the pool, and the next frame is drawn into that same
    // buffer.
    EXPECT_EQ(next->data[0], released) << "buffers are reused";
}

TEST(RecordingPrivacyProcessor, NewFrameSizeRebuildsThePool) {
    auto processor = std::make_unique<RecordingPrivacyProcessor>();
    const auto regions = std::vector{liveRegion(PrivacyRegion::Mode::solid)};
    VideoFramePtr large = processor->process(*timedFrame(test::texturedImage(64, 36)), regions);
    ASSERT_TRUE(large);
    const VideoFramePtr small = processor->process(*timedFrame(test::texturedImage(32, 18)), regions);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 32);
    EXPECT_EQ(small->height, 18);
    // The 64×36 frame from the old pool is still held but is not counted by the new pool.
    EXPECT_EQ(processor->framesInUse(), 1) << "the new pool counts only its own frames";
    // Frames may outlive the pool and the processor that made them.
    processor.reset();
    // The frame must stay readable after the processor is destroyed. The pixel at (32, 18) lies
    // inside the black region, which spans columns 16–47 and rows 9–26.
    EXPECT_EQ(test::imageOfFrame(*large).pixel(32, 18), qRgba(0, 0, 0, 255));
    large.reset();
}

TEST(RecordingPrivacyProcessor, FramesReleasedOnTheEncodersThreadReturnToThePool) {
    RecordingPrivacyProcessor processor;
    const VideoFramePtr input = timedFrame(test::texturedImage(64, 36));
    const auto regions = std::vector{liveRegion(PrivacyRegion::Mode::blur)};
    std::mutex mutex;  // guards queue
    std::deque<VideoFramePtr> queue;
    std::atomic<bool> capturing = true;
    // The encoder thread pops frames from the queue and drops them, so they are released on a
    // thread other than the one that made them.
    std::thread encoder([&] {
        for (;;) {
            VideoFramePtr frame;
            {
                std::lock_guard lock(mutex);
                // The thread exits only once capture has stopped and the queue is empty, so every
                // queued frame is released before the checks.
                if (queue.empty() && !capturing) return;
                if (!queue.empty()) {
                    frame = std::move(queue.front());
                    queue.pop_front();
                }
            }
            // The frame is released outside the lock, on this thread.
            frame.reset();
            std::this_thread::yield();
        }
    });
    int processed = 0, dropped = 0;
    // Bounded by time, not by tries: on a busy machine the encoder's thread may not run at all
    // while this one spins through many tries.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (processed < 300 && std::chrono::steady_clock::now() < giveUp) {
        if (VideoFramePtr output = processor.process(*input, regions)) {
            ++processed;
            std::lock_guard lock(mutex);
            queue.push_back(std::move(output));
        } else {
            // Refusals are expected while the encoder falls behind. They are counted for the
            // failure message and are not treated as errors.
            ++dropped;
            std::this_thread::sleep_for(std::chrono::microseconds(100));  // six frames are with the encoder
        }
        // The number of frames in use must never go over the pool's threshold, whatever the timing
        // between threads.
        if (processor.framesInUse() > RecordingPrivacyProcessor::allocationThreshold) {
            ADD_FAILURE() << "more than six frames in use";
            break;
        }
    }
    capturing = false;
    // Joining before the checks makes sure every queued frame has been released, so framesInUse
    // must then be 0.
    encoder.join();
    EXPECT_EQ(processed, 300) << dropped << " dropped";
    EXPECT_EQ(processor.framesInUse(), 0);
}

}  // namespace
}  // namespace brivel
