#include "RenderEngine/PictureScaler.h"

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>

namespace brivel {

SwsContext* PictureScaler::context(const Key& key) {
    if (current && key == currentKey) return current.get();
    current.reset(sws_alloc_context());
    if (!current) return nullptr;
    SwsContext* c = current.get();
    av_opt_set_int(c, "srcw", key.sourceWidth, 0);
    av_opt_set_int(c, "srch", key.sourceHeight, 0);
    av_opt_set_int(c, "src_format", key.sourceFormat, 0);
    av_opt_set_int(c, "dstw", key.targetWidth, 0);
    av_opt_set_int(c, "dsth", key.targetHeight, 0);
    av_opt_set_int(c, "dst_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(c, "sws_flags", SWS_BILINEAR, 0);
    if (sws_init_context(c, nullptr, nullptr) < 0) {
        current.reset();
        return nullptr;
    }
    currentKey = key;
    return c;
}

bool PictureScaler::draw(const AVFrame& source, const Rect& sourceRect, QImage& target, const QRect& targetRect) {
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(source.format));
    if (!desc || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL) || source.width <= 0 || source.height <= 0) return false;
    const QRect bounds = targetRect.intersected(target.rect());
    if (bounds != targetRect || targetRect.isEmpty()) return false;
    if (target.format() != QImage::Format_ARGB32_Premultiplied && target.format() != QImage::Format_ARGB32 &&
        target.format() != QImage::Format_RGB32)
        return false;

    const int chromaW = (1 << desc->log2_chroma_w) - 1;
    const int chromaH = (1 << desc->log2_chroma_h) - 1;
    int x0 = std::clamp(static_cast<int>(std::floor(sourceRect.minX() + 1e-6)), 0, source.width - 1) & ~chromaW;
    int y0 = std::clamp(static_cast<int>(std::floor(sourceRect.minY() + 1e-6)), 0, source.height - 1) & ~chromaH;
    const int x1 = std::clamp(static_cast<int>(std::ceil(sourceRect.maxX() - 1e-6)), x0 + 1, source.width);
    const int y1 = std::clamp(static_cast<int>(std::ceil(sourceRect.maxY() - 1e-6)), y0 + 1, source.height);

    const uint8_t* planes[4] = {};
    int strides[4] = {};
    const bool rgb = desc->flags & AV_PIX_FMT_FLAG_RGB;
    for (int p = 0; p < 4 && source.data[p]; ++p) {
        // The step of the first component stored in this plane; chroma planes of YUV are subsampled.
        int step = 1;
        bool subsampled = false;
        for (int c = 0; c < desc->nb_components; ++c) {
            if (desc->comp[c].plane != p) continue;
            step = desc->comp[c].step;
            subsampled = !rgb && (c == 1 || c == 2);
            break;
        }
        const int px = subsampled ? x0 >> desc->log2_chroma_w : x0;
        const int py = subsampled ? y0 >> desc->log2_chroma_h : y0;
        planes[p] = source.data[p] + static_cast<std::ptrdiff_t>(py) * source.linesize[p] + px * step;
        strides[p] = source.linesize[p];
    }
    SwsContext* c = context({x1 - x0, y1 - y0, source.format, targetRect.width(), targetRect.height()});
    if (!c) return false;
    uint8_t* out[4] = {target.bits() + static_cast<std::ptrdiff_t>(targetRect.y()) * target.bytesPerLine() +
                           targetRect.x() * 4,
                       nullptr, nullptr, nullptr};
    const int outStride[4] = {static_cast<int>(target.bytesPerLine()), 0, 0, 0};
    return sws_scale(c, planes, strides, 0, y1 - y0, out, outStride) > 0;
}

}  // namespace brivel
