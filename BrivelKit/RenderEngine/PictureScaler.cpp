/*
 * Converts, crops and scales a region of a decoded frame in one sws_scale pass, straight into a
 * BGRA QImage or an encoder-format AVFrame. prepare() widens the source rectangle to whole luma
 * pixels and offsets each plane's pointer to that corner. It then fetches a scaling context sized
 * to the crop. context() keeps a single context and rebuilds it only when the geometry or formats
 * change, so alternating geometries rebuild each time.
 */
#include "RenderEngine/PictureScaler.h"

#include "MediaEffects/FrameAdapter.h"
#include "RenderEngine/EncoderPicture.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>

namespace brivel {

SwsContext* PictureScaler::context(const Key& key) {
    // Reuses the context when every field of the key matches; otherwise reset() frees the old one.
    if (current && key == currentKey) return current.get();
    current.reset(sws_alloc_context());
    if (!current) return nullptr;
    SwsContext* c = current.get();
    av_opt_set_int(c, "srcw", key.sourceWidth, 0);
    av_opt_set_int(c, "srch", key.sourceHeight, 0);
    av_opt_set_int(c, "src_format", key.sourceFormat, 0);
    av_opt_set_int(c, "dstw", key.targetWidth, 0);
    av_opt_set_int(c, "dsth", key.targetHeight, 0);
    av_opt_set_int(c, "dst_format", key.targetFormat, 0);
    av_opt_set_int(c, "sws_flags", SWS_BILINEAR, 0);
    // On failure the context is dropped, so the next call tries to build it again.
    if (sws_init_context(c, nullptr, nullptr) < 0) {
        current.reset();
        return nullptr;
    }
    // The key is updated only once a context has been built.
    currentKey = key;
    return c;
}

std::optional<PictureScaler::Read> PictureScaler::prepare(const AVFrame& source, const Rect& sourceRect,
                                                         QSize targetSize, int targetFormat) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(source.format));
    // Hardware frames hold no CPU-readable planes, so they are rejected, as are frames with no
    // size.
    if (!desc || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL) || source.width <= 0 || source.height <= 0) return std::nullopt;

    // The luma grid decides where the picture lands, whatever the format: a picture read
    // in BGRA (one with privacy regions, say) and the same picture read in YUV 4:2:0 land
    // on the same pixels. A subsampled plane starts at the sample holding the first pixel.
    const int x0 = std::clamp(static_cast<int>(std::floor(sourceRect.minX() + 1e-6)), 0, source.width - 1);
    // The 1e-6 tolerance keeps float noise from widening the crop by a pixel. minX 10.0000001
    // floors to 10; minX 10.5 also floors to 10.
    const int y0 = std::clamp(static_cast<int>(std::floor(sourceRect.minY() + 1e-6)), 0, source.height - 1);
    // The bottom and right edges round up, so maxX 20.5 gives 21 and maxX 20.0 stays 20. Clamping
    // to x0 + 1 keeps the crop at least one pixel wide.
    const int x1 = std::clamp(static_cast<int>(std::ceil(sourceRect.maxX() - 1e-6)), x0 + 1, source.width);
    const int y1 = std::clamp(static_cast<int>(std::ceil(sourceRect.maxY() - 1e-6)), y0 + 1, source.height);

    Read read;
    const bool rgb = desc->flags & AV_PIX_FMT_FLAG_RGB;
    // Walks the planes until the first null data pointer, at most four.
    for (int p = 0; p < 4 && source.data[p]; ++p) {
        // The step of the first component stored in this plane; chroma planes of YUV are subsampled.
        int step = 1;
        bool subsampled = false;
        for (int c = 0; c < desc->nb_components; ++c) {
            if (desc->comp[c].plane != p) continue;
            step = desc->comp[c].step;
            // In a non-RGB format, components 1 and 2 are the chroma ones, so their planes use
            // subsampled coordinates.
            subsampled = !rgb && (c == 1 || c == 2);
            break;
        }
        // With x0 = 5 and log2_chroma_w = 1, chroma column 2 is used. That column covers pixels 4
        // and 5.
        const int px = subsampled ? x0 >> desc->log2_chroma_w : x0;
        const int py = subsampled ? y0 >> desc->log2_chroma_h : y0;
        // step is the byte distance between horizontally adjacent samples, so the pointer lands on
        // the crop's first sample in this plane.
        read.planes[p] = source.data[p] + static_cast<std::ptrdiff_t>(py) * source.linesize[p] + px * step;
        read.strides[p] = source.linesize[p];
    }
    // The planes already point at the crop, so the slice passed to sws_scale starts at row 0 and
    // spans the crop's height.
    read.rows = y1 - y0;
    // The context's source size is the crop's size, so a crop of a new size builds a new context.
    read.context = context({x1 - x0, y1 - y0, source.format, targetSize.width(), targetSize.height(), targetFormat});
    if (!read.context) return std::nullopt;
    return read;
}

bool PictureScaler::draw(const AVFrame& source, const Rect& sourceRect, QImage& target, const QRect& targetRect) {
    const QRect bounds = targetRect.intersected(target.rect());
    // The target rectangle must lie wholly inside the image and be non-empty; a partly outside one
    // is refused rather than clipped.
    if (bounds != targetRect || targetRect.isEmpty()) return false;
    if (target.format() != QImage::Format_ARGB32_Premultiplied && target.format() != QImage::Format_ARGB32 &&
        target.format() != QImage::Format_RGB32)
        return false;
    const std::optional<Read> read = prepare(source, sourceRect, targetRect.size(), AV_PIX_FMT_BGRA);
    if (!read) return false;
    // Writes in place at the rectangle's corner, four bytes per pixel, with the image's own
    // stride.
    uint8_t* out[4] = {target.bits() + static_cast<std::ptrdiff_t>(targetRect.y()) * target.bytesPerLine() +
                           targetRect.x() * 4,
                       nullptr, nullptr, nullptr};
    const int outStride[4] = {static_cast<int>(target.bytesPerLine()), 0, 0, 0};
    // sws_scale returns the number of rows it wrote, so a positive count means success.
    return sws_scale(read->context, read->planes, read->strides, 0, read->rows, out, outStride) > 0;
}

bool PictureScaler::draw(const AVFrame& source, const Rect& sourceRect, AVFrame& target, const QRect& targetRect) {
    // Only a target already in the encoder's format is drawn into.
    if (target.format != EncoderPicture::format) return false;
    const QRect bounds = targetRect.intersected(QRect(0, 0, target.width, target.height));
    if (bounds != targetRect || targetRect.isEmpty()) return false;
    const std::optional<Read> read = prepare(source, sourceRect, targetRect.size(), EncoderPicture::format);
    if (!read) return false;
    return FrameAdapter::scaleIntoPlanar(*read->context, read->planes, read->strides, read->rows, target, targetRect);
}

}  // namespace brivel
