#pragma once
// Small synthetic frames for the pixel tests.

#include "Foundation/VideoFrame.h"

#include <QImage>

#include <cstdint>
#include <cstring>

namespace brivel::test {

// Deterministic texture: every pixel differs from its neighbours, fully opaque.
inline QImage texturedImage(int width, int height, std::uint32_t seed = 1) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    std::uint32_t state = seed;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            row[x] = qRgba(int(state >> 24), int((state >> 16) & 0xff), int((state >> 8) & 0xff), 255);
        }
    }
    return image;
}

inline QImage solidImage(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// A reference-counted FFmpeg frame holding a copy of the image, in BGRA or BGR0.
inline VideoFramePtr frameFromImage(const QImage& image, AVPixelFormat format = AV_PIX_FMT_BGRA) {
    VideoFramePtr frame(av_frame_alloc());
    frame->width = image.width();
    frame->height = image.height();
    frame->format = format;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(frame->data[0] + std::ptrdiff_t(y) * frame->linesize[0], image.constScanLine(y),
                    std::size_t(image.width()) * 4);
    return frame;
}

inline QImage imageOfFrame(const AVFrame& frame) {
    QImage image(frame.width, frame.height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(image.scanLine(y), frame.data[0] + std::ptrdiff_t(y) * frame.linesize[0],
                    std::size_t(frame.width) * 4);
    return image;
}

// Pixels that differ between two images of the same size, as a bounding box.
inline QRect changedArea(const QImage& a, const QImage& b) {
    QRect area;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) area |= QRect(x, y, 1, 1);
    return area;
}

}  // namespace brivel::test
