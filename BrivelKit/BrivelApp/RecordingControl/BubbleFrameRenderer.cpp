/*
 * Turns decoded camera frames into premultiplied ARGB pictures for the bubble. downscale shrinks a
 * frame to the target short side with a cached swscale context, writing into one reused QImage.
 * That image is replaced only when its size changes or a caller still holds the previous result.
 * renderForDisplay only converts an already composited picture to the display's layout.
 */
#include "BubbleFrameRenderer.h"

#include "MediaEffects/FrameAdapter.h"

#include <algorithm>
#include <cmath>

namespace brivel {

BubbleFrameRenderer::~BubbleFrameRenderer() = default;

std::optional<QSize> BubbleFrameRenderer::scaledSize(int width, int height, double targetSize) {
    if (width <= 0 || height <= 0 || !(targetSize > 0)) return std::nullopt;
    // Example: 1920 x 1080 with target 180 gives s = 180 / 1080 ≈ 0.167, so the result is 320 x
    // 180. Any s of 1 or more means the frame is not scaled.
    const double s = targetSize / std::min(width, height);
    if (s >= 1) return std::nullopt;
    return QSize(std::max(1, static_cast<int>(std::lround(s * width))),
                 std::max(1, static_cast<int>(std::lround(s * height))));
}

std::optional<QImage> BubbleFrameRenderer::downscale(const AVFrame& frame, double targetSize) {
    if (frame.width <= 0 || frame.height <= 0 || !(targetSize > 0)) return std::nullopt;
    const std::optional<QSize> size = scaledSize(frame.width, frame.height, targetSize);
    if (!size) return FrameAdapter::image(frame);

    // The cached context is freed by the call when it no longer fits.
    scaler.reset(sws_getCachedContext(scaler.release(), frame.width, frame.height,
                                      static_cast<AVPixelFormat>(frame.format), size->width(), size->height(),
                                      AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
    // A null context, for a format or size the scaler cannot handle, leaves scaler empty, so the
    // next call starts from scratch.
    if (!scaler) return std::nullopt;
    // The buffer handed out last time is still shown: make a new one rather than draw under it.
    if (pool.size() != *size || !pool.isDetached()) {
        pool = QImage(*size, QImage::Format_ARGB32_Premultiplied);
        ++creations;
    }
    // One packed BGRA plane; the stride comes from the QImage so that its row padding is
    // respected.
    uint8_t* planes[4] = {pool.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {static_cast<int>(pool.bytesPerLine()), 0, 0, 0};
    if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) <= 0) return std::nullopt;
    if (frame.format == AV_PIX_FMT_BGR0 || frame.format == AV_PIX_FMT_RGB0 || frame.format == AV_PIX_FMT_0RGB ||
        frame.format == AV_PIX_FMT_0BGR) {
        // The padding byte is not alpha: make the picture opaque.
        for (int y = 0; y < pool.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(pool.scanLine(y));
            // QRgb keeps alpha in the top byte, so this sets every pixel fully opaque, which is
            // the same whether premultiplied or not.
            for (int x = 0; x < pool.width(); ++x) line[x] |= 0xff000000u;
        }
    }
    // The returned image shares pool's pixels; while the caller keeps it, pool is not detached,
    // and the next call makes a fresh buffer.
    return pool;
}

std::optional<QImage> BubbleFrameRenderer::renderForDisplay(const QImage& composited) {
    if (composited.isNull() || composited.width() <= 0 || composited.height() <= 0) return std::nullopt;
    if (composited.format() == QImage::Format_ARGB32_Premultiplied) return composited;
    return composited.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace brivel
