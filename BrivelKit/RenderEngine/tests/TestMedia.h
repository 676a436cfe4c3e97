#pragma once
// Media made and read by the render tests: frames that carry their own number
// as a row of black and white blocks over noise, chunk files of such frames,
// the numbers read back from a video file, and colours compared with a tolerance.

#include "Foundation/Json.h"
#include "RenderEngine/VideoEncoder.h"
#include "RenderEngine/VideoFileDecoder.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace brivel::test {

// The encoder's statistics and the probe's notes would bury the test output. Called by the helpers
// that make or read media, not when the suite starts: a test that never touches media does not load
// the media libraries at all.
inline void quietMediaLibraries() {
    static const bool quiet = (av_log_set_level(AV_LOG_FATAL), true);
    (void)quiet;
}

inline constexpr int counterBits = 12;
inline constexpr int blockSize = 16;  // pixels per bit block; the row is counterBits * blockSize wide

// A frame showing `counter` in the top-left block row over noise that does not compress.
inline QImage patternFrame(int counter, int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    std::uint32_t seed = 2654435761u * static_cast<std::uint32_t>(counter + 1);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const std::uint32_t v = 64 + ((seed >> 24) & 0x7f);
            row[x] = 0xff000000u | (v << 16) | (((v * 3) & 0xff) << 8) | (255 - v);
        }
    }
    for (int bit = 0; bit < counterBits; ++bit) {
        const std::uint32_t colour = (counter >> bit) & 1 ? 0xffffffffu : 0xff000000u;
        for (int y = 0; y < blockSize; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
            for (int x = bit * blockSize; x < (bit + 1) * blockSize; ++x) row[x] = colour;
        }
    }
    return image;
}

// Frames counted `first` ... first + count - 1 at `fps`, from file time 0.
inline void writeCounterFile(const std::filesystem::path& file, int first, int count, int width, int height,
                             int fps = 30) {
    quietMediaLibraries();
    VideoEncoderSettings settings;
    settings.width = width;
    settings.height = height;
    settings.fps = fps;
    settings.bitrate = 2'000'000;
    settings.preset = "ultrafast";
    settings.keyFrameIntervalSeconds = 1;
    std::filesystem::create_directories(file.parent_path());
    auto encoder = VideoEncoderLive::open(file, settings);
    for (int i = 0; i < count; ++i) encoder->encode(patternFrame(first + i, width, height), double(i) / fps);
    encoder->finish();
}

// The number shown by a decoded picture whose block row starts at (x0, y0) with blocks `block` pixels wide.
inline int counterOf(const AVFrame& frame, double x0 = 0, double y0 = 0, double block = blockSize) {
    int value = 0;
    for (int bit = 0; bit < counterBits; ++bit) {
        const int x = static_cast<int>(x0 + (bit + 0.5) * block);
        const int y = static_cast<int>(y0 + 0.5 * block);
        const std::uint8_t luma = frame.data[0][y * frame.linesize[0] + x];  // YUV: the luma plane
        if (luma > 128) value |= 1 << bit;
    }
    return value;
}

inline std::vector<int> countersOf(const std::filesystem::path& file, double x0 = 0, double y0 = 0,
                                   double block = blockSize) {
    quietMediaLibraries();
    std::vector<int> counters;
    auto decoder = VideoFileDecoder::open(file);
    if (!decoder) return counters;
    while (auto picture = decoder->next()) counters.push_back(counterOf(*picture->frame, x0, y0, block));
    return counters;
}

// ffprobe's view of the first video stream: codec_name, profile, width, height, nb_frames, bit_rate, ...
inline Json probeVideo(const std::filesystem::path& file) {
    const std::string command = "ffprobe -v error -select_streams v:0 -show_entries "
                                "stream=codec_name,profile,width,height,nb_frames,bit_rate,pix_fmt,time_base:format=duration "
                                "-of json '" + file.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    char buffer[4096];
    while (pipe && fgets(buffer, sizeof buffer, pipe.get())) text += buffer;
    return Json::parse(text, nullptr, false);
}

// Colours compared channel by channel: equal within `tolerance` (by default, what scaling
// and antialiasing leave; encoded frames want more).
inline ::testing::AssertionResult near(QColor actual, QColor expected, int tolerance = 12) {
    if (std::abs(actual.red() - expected.red()) <= tolerance && std::abs(actual.green() - expected.green()) <= tolerance &&
        std::abs(actual.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << actual.red() << ", " << actual.green() << ", " << actual.blue()
                                         << ") want (" << expected.red() << ", " << expected.green() << ", "
                                         << expected.blue() << ")";
}

}  // namespace brivel::test
