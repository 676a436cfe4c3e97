/*
 * Produces test-pattern frames at a fixed size and rate on its own jthread and hands each one to
 * the callback given to start. run paces frames by the monotonic clock, drawing each frame one
 * tick ahead, skipping ticks it has fallen behind on, and counting every delivery unless frames
 * are withheld. draw lays a cached gradient, a moving bar and the 16-bit frame number into a
 * pooled frame, and readFrameNumber samples the centre of each square to read that number back.
 * stop takes the thread out under the mutex and joins it after releasing the lock.
 */
#include "SyntheticCameraDevice.h"

#include "ThreadName.h"

#include "Foundation/FfmpegHandles.h"

#include <chrono>
#include <cstring>
#include <ctime>

namespace brivel {

SyntheticCameraDevice::SyntheticCameraDevice(Options options) : options(std::move(options)) {}

SyntheticCameraDevice::~SyntheticCameraDevice() { stop(); }

std::vector<CameraFormat> SyntheticCameraDevice::formats() const {
    const double fps = options.framesPerSecond;
    // Offers exactly one format, with the configured rate as both bounds.
    return {CameraFormat{options.width, options.height, fps, fps, 0}};
}

void SyntheticCameraDevice::open() {}

bool SyntheticCameraDevice::setActiveFormat(const CameraFormat& format) {
    // Accepts only the configured size, ignores the rate, and changes nothing.
    return format.width == options.width && format.height == options.height;
}

bool SyntheticCameraDevice::isStreaming() const {
    std::lock_guard guard(mutex);
    return thread.joinable();
}

void SyntheticCameraDevice::start(OnFrame onFrame) {
    std::lock_guard guard(mutex);
    // A second start while running is ignored, and its callback is dropped.
    if (thread.joinable()) return;
    thread = std::jthread([this, onFrame = std::move(onFrame)](std::stop_token stop) { run(stop, onFrame); });
}

void SyntheticCameraDevice::stop() {
    std::jthread running;
    {
        std::lock_guard guard(mutex);
        // Joining outside the lock keeps isStreaming and start from blocking during the join; a
        // second stop, such as the destructor's, finds no thread and returns.
        running = std::move(thread);
    }
    if (running.joinable()) {
        running.request_stop();
        running.join();
    }
}

void SyntheticCameraDevice::run(std::stop_token stop, OnFrame onFrame) {
    setCurrentThreadName(options.threadLabel);
    // At 30 fps the period is 1e9 / 30 = 33,333,333 ns; a rate of zero or less is treated as 1
    // fps.
    const Nanoseconds period = nanosecondsPerSecond / std::max(1, options.framesPerSecond);
    Nanoseconds due = monotonicNanoseconds();
    int number = 0;
    VideoFramePtr next = draw(number);  // drawn ahead of its tick
    while (!stop.stop_requested()) {
        const Nanoseconds now = monotonicNanoseconds();
        if (now < due) {
            // Sleeps at most 20 ms at a time, so a stop request is noticed within about 20 ms.
            std::this_thread::sleep_for(std::min<Nanoseconds>(due - now, std::chrono::milliseconds(20)));
            continue;
        }
        // A consumer that kept us past the next tick makes us skip it, as a
        // camera discards late frames.
        while (due + period <= now) due += period;
        // A frame whose allocation failed is tried again at every tick.
        if (!next) next = draw(number);
        // While frames are withheld, number does not advance and the drawn frame is kept, so
        // numbering resumes without a gap; due still advances.
        if (!withheld && next) {
            MediaSample sample;
            sample.presentationTime = due;
            sample.duration = period;
            sample.video = shareVideoFrame(std::move(next));
            ++number;
            ++delivered;
            onFrame(std::move(sample));
            next = draw(number);
        }
        due += period;
    }
}

VideoFramePtr SyntheticCameraDevice::draw(int number) {
    // Every pixel is drawn below: what an earlier frame left in the memory never shows.
    VideoFramePtr frame = FramePool::allocate(pool, options.width, options.height);
    if (!frame) return nullptr;  // out of memory
    const int w = options.width;
    const int h = options.height;
    // The pool's frames are taken to hold 4 bytes per pixel; the background rows are packed
    // tightly, while frame rows use linesize.
    const std::size_t rowBytes = static_cast<std::size_t>(w) * 4;
    if (background.empty()) {
        // A diagonal gradient, drawn once.
        background.resize(rowBytes * static_cast<std::size_t>(h));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                std::uint8_t* px = background.data() + static_cast<std::size_t>(y) * rowBytes + x * 4;
                // For example, x = 640 at width 1280 gives 640 * 255 / 1280 = 127.
                px[0] = static_cast<std::uint8_t>((x * 255) / std::max(1, w));
                px[1] = static_cast<std::uint8_t>((y * 255) / std::max(1, h));
                px[2] = 96;
                px[3] = 255;
            }
        }
    }
    // Over it, a white bar that moves one step per frame.
    const int barX = (number * 8) % std::max(1, w);
    const int barEnd = std::min(w, barX + 32);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        std::memcpy(row, background.data() + static_cast<std::size_t>(y) * rowBytes, rowBytes);
        std::memset(row + barX * 4, 255, static_cast<std::size_t>(barEnd - barX) * 4);
    }
    // The frame number, 16 squares along the top, on a mid-grey band.
    for (int y = 0; y < bitSize + 8 && y < h; ++y) {
        std::memset(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0], 128,
                    static_cast<std::size_t>(std::min(w, bitCount * bitSize + 8) * 4));
    }
    for (int bit = 0; bit < bitCount; ++bit) {
        // Bit 0 is the most significant of 16, so only the low 16 bits of number are drawn.
        const bool on = (number >> (bitCount - 1 - bit)) & 1;
        const std::uint8_t value = on ? 255 : 0;
        // Each square is 32 by 32 pixels and starts at x = 4 + bit * 40, leaving 8 grey pixels
        // between squares.
        for (int y = 4; y < 4 + bitSize - 8 && y < h; ++y) {
            std::uint8_t* row = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
            for (int x = 4 + bit * bitSize; x < 4 + (bit + 1) * bitSize - 8 && x < w; ++x) {
                std::uint8_t* px = row + x * 4;
                px[0] = px[1] = px[2] = value;
                px[3] = 255;
            }
        }
    }
    return frame;
}

std::optional<int> SyntheticCameraDevice::readFrameNumber(const AVFrame& frame) {
    // The frame needs at least 640 by 40 pixels to hold all squares.
    if (frame.width < bitCount * bitSize || frame.height < bitSize) return std::nullopt;
    // Convert to grey and read the centre of every square.
    const SwsContextPtr sws(sws_getContext(frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
                                           frame.width, frame.height, AV_PIX_FMT_GRAY8, SWS_POINT, nullptr, nullptr,
                                           nullptr));
    if (!sws) return std::nullopt;
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(frame.width) * frame.height);
    std::uint8_t* planes[4] = {grey.data(), nullptr, nullptr, nullptr};
    // The grey buffer is packed tightly, one byte per pixel, so its stride is the width.
    int strides[4] = {frame.width, 0, 0, 0};
    sws_scale(sws.get(), frame.data, frame.linesize, 0, frame.height, planes, strides);
    int number = 0;
    // The sample point is at y = 20 and at x = 20, 60, 100 and so on, the centre of each 32-pixel
    // square.
    const int cy = 4 + (bitSize - 8) / 2;
    for (int bit = 0; bit < bitCount; ++bit) {
        const int cx = 4 + bit * bitSize + (bitSize - 8) / 2;
        const int v = grey[static_cast<std::size_t>(cy) * frame.width + cx];
        // A value between 65 and 191 is neither clearly black nor clearly white, like the band's
        // 128, so no number is returned rather than a guessed bit.
        if (v > 64 && v < 192) return std::nullopt;
        number = (number << 1) | (v >= 192 ? 1 : 0);
    }
    return number;
}

}  // namespace brivel
