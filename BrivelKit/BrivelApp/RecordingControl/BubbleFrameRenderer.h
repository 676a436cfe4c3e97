#pragma once
// Scales camera frames for the bubble and readies composited pictures for display, reusing its
// scaler and picture buffers while the sizes stay the same.
//
// Used by one thread at a time (the bubble's compositing worker).

#include "Foundation/FfmpegHandles.h"
#include "Platform/MediaSample.h"

#include <QImage>
#include <QSize>

#include <optional>

namespace brivel {

class BubbleFrameRenderer {
public:
    BubbleFrameRenderer() = default;
    ~BubbleFrameRenderer();
    BubbleFrameRenderer(const BubbleFrameRenderer&) = delete;
    BubbleFrameRenderer& operator=(const BubbleFrameRenderer&) = delete;

    // The size a frame of width x height is scaled to so that its short side is `targetSize`
    // (rounded, at least 1); none when it is not larger than that (the frame is used as it is) or
    // when a side or the target is not positive.
    static std::optional<QSize> scaledSize(int width, int height, double targetSize);

    // The frame as a premultiplied ARGB picture whose short side is at most `targetSize` pixels;
    // none for a frame without a picture, a non-positive target or a format the scaler cannot read.
    std::optional<QImage> downscale(const AVFrame& frame, double targetSize);

    // The picture in the layout the display draws (ARGB32 premultiplied); none when it is empty.
    static std::optional<QImage> renderForDisplay(const QImage& composited);

    // How many times the scaled-picture buffer was made (it is kept while the size stays).
    int poolCreations() const { return creations; }

private:
    SwsContextPtr scaler;
    QImage pool;  // reused while its size stays and nobody else holds it
    int creations = 0;
};

}  // namespace brivel
