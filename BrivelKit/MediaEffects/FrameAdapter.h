#pragma once
// Between FFmpeg frames and the QImages everything here draws on.

#include "Foundation/FfmpegHandles.h"
#include "Foundation/VideoFrame.h"

#include <QImage>
#include <QRect>

#include <optional>

namespace brivel {

struct FrameAdapter {
    // The frame's picture as an ARGB32_Premultiplied image. A BGRA frame is shared, not
    // copied: the image keeps a reference to the frame's buffer and is read-only (drawing
    // on it detaches a private copy). A BGR0 frame is copied with its padding byte set
    // opaque; any other software format is converted with swscale (straight alpha made
    // premultiplied). None for a frame without a picture, or a format swscale cannot read.
    static std::optional<QImage> image(const AVFrame& frame);
    // A picture without alpha that image() converts with swscale (YUV, most often), converted
    // as image() converts it, straight into `into` (ARGB32_Premultiplied, made anew only when
    // its size differs) with `converter`, both kept by the caller from picture to picture.
    // False for any other picture, or when converting fails.
    static bool convertOpaque(const AVFrame& frame, QImage& into, SwsContextPtr& converter);

    // The image as a BGRA frame sharing the image's pixels (converted to
    // ARGB32_Premultiplied first when it is in another format). The buffer is marked
    // read-only, so FFmpeg copies before writing to it. None for a null image.
    static VideoFramePtr frame(const QImage& image);

    // A writable view of a BGRA or BGR0 frame's pixels, valid while the frame lives;
    // BGR0 is viewed as Format_RGB32 (padding byte ignored). None for other formats.
    static std::optional<QImage> view(AVFrame& frame);
    static std::optional<QImage> constView(const AVFrame& frame);

    // Runs `converter` (whose output is YUV 4:2:0 of `rect`'s size) from `source`
    // (`rows` rows of planes with their strides) into the rectangle `rect` of the YUV
    // 4:2:0 picture `target`, chroma from the 2x2 block of the rectangle's top-left
    // pixel. swscale writes whole blocks of samples and may run past a row's end: what
    // lies right of the rectangle is kept as it was. False when swscale fails.
    static bool scaleIntoPlanar(SwsContext& converter, const uint8_t* const source[], const int sourceStrides[],
                                int rows, AVFrame& target, QRect rect);

    // Copies the timing of one frame to another: presentation and decode time stamps,
    // duration and time base.
    static void copyTiming(const AVFrame& from, AVFrame& to);
};

}  // namespace brivel
