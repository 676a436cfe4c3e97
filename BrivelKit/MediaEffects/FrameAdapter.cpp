/*
 * Converts pictures between FFmpeg frames and QImages. BGRA and BGR0 frames are wrapped in place
 * by one helper that maps them to Qt formats. image() shares a reference-counted BGRA buffer,
 * copies BGR0 and sends other software formats through swscale; frame() goes the other way,
 * handing a heap QImage to an FFmpeg buffer whose free callback deletes it. scaleIntoPlanar writes
 * a converted block into a rectangle of a YUV 4:2:0 picture, saving the bytes right of it before
 * swscale runs and restoring them after. A converter passed in by the caller is kept between calls
 * so that sws_getCachedContext can reuse it.
 */
#include "FrameAdapter.h"

#include "Foundation/FfmpegHandles.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>
#include <vector>

namespace brivel {
namespace {

bool hasPicture(const AVFrame& frame) { return frame.data[0] && frame.width > 0 && frame.height > 0; }

// Only BGRA and BGR0 are mapped. The image points at frame.data[0] without copying, so it is valid
// only while those pixels live. `writable` picks the non-const QImage constructor, which lets
// drawing write into the frame; with the const one Qt detaches a copy before any write.
std::optional<QImage> wrap(const AVFrame& frame, bool writable) {
    if (!hasPicture(frame) || frame.linesize[0] <= 0) return std::nullopt;
    QImage::Format format;
    switch (frame.format) {
    case AV_PIX_FMT_BGRA: format = QImage::Format_ARGB32_Premultiplied; break;
    case AV_PIX_FMT_BGR0: format = QImage::Format_RGB32; break;
    default: return std::nullopt;
    }
    if (writable) return QImage(frame.data[0], frame.width, frame.height, frame.linesize[0], format);
    return QImage(static_cast<const uchar*>(frame.data[0]), frame.width, frame.height, frame.linesize[0], format);
}

// Converts a software picture to BGRA with swscale into `into`, made anew in `format` only
// when its size or format differs; `converter` is kept by the caller.
bool convertToBgra(const AVFrame& frame, QImage& into, QImage::Format format, SwsContextPtr& converter) {
    // sws_getCachedContext takes the released old context and either reuses it, when the
    // parameters match, or frees it and makes a new one; reset() gives the result back to
    // `converter`. Source and destination sizes are equal, so only the pixel format changes.
    converter.reset(sws_getCachedContext(converter.release(), frame.width, frame.height, AVPixelFormat(frame.format),
                                         frame.width, frame.height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr,
                                         nullptr));
    if (!converter) return false;
    // A caller that reuses `into` across frames of the same size and format allocates nothing
    // here.
    if (into.size() != QSize(frame.width, frame.height) || into.format() != format)
        into = QImage(frame.width, frame.height, format);
    if (into.isNull()) return false;
    uint8_t* dst[4] = {into.bits(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(into.bytesPerLine()), 0, 0, 0};
    // sws_scale returns the number of rows it wrote; anything short of the full height counts as
    // failure.
    return sws_scale(converter.get(), frame.data, frame.linesize, 0, frame.height, dst, dstStride) == frame.height;
}

}  // namespace

std::optional<QImage> FrameAdapter::view(AVFrame& frame) { return wrap(frame, true); }

std::optional<QImage> FrameAdapter::constView(const AVFrame& frame) { return wrap(frame, false); }

std::optional<QImage> FrameAdapter::image(const AVFrame& frame) {
    if (!hasPicture(frame)) return std::nullopt;
    // The shared path needs a reference-counted buffer for the clone to hold. A BGRA frame without
    // one falls through to the copy below.
    if (frame.format == AV_PIX_FMT_BGRA && frame.buf[0] && frame.linesize[0] > 0) {
        // Share the buffer: the image holds its own reference to the frame.
        AVFrame* ref = av_frame_clone(&frame);
        if (!ref) return std::nullopt;
        return QImage(
            static_cast<const uchar*>(ref->data[0]), ref->width, ref->height, ref->linesize[0],
            QImage::Format_ARGB32_Premultiplied,
            [](void* info) {
                auto* f = static_cast<AVFrame*>(info);
                av_frame_free(&f);
            },
            ref);
    }
    // The RGB32 view of a BGR0 frame converts with alpha 255.
    if (auto view = constView(frame)) {
        // BGR0 (or a BGRA frame without a reference-counted buffer): one copy.
        return view->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    }
    const auto* descriptor = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    // Formats flagged as hardware-accelerated are refused.
    if (!descriptor || (descriptor->flags & AV_PIX_FMT_FLAG_HWACCEL)) return std::nullopt;
    const bool hasAlpha = descriptor->flags & AV_PIX_FMT_FLAG_ALPHA;
    SwsContextPtr converter;
    QImage out;
    // swscale's BGRA is straight alpha, so it lands in ARGB32 and is premultiplied by the
    // conversion below. The converter is local, so each call builds a new context.
    if (!convertToBgra(frame, out, hasAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32, converter))
        return std::nullopt;
    return out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool FrameAdapter::convertOpaque(const AVFrame& frame, QImage& into, SwsContextPtr& converter) {
    // BGRA and BGR0 are excluded so they take image()'s paths. Alpha formats are excluded because
    // swscale's straight alpha cannot go directly into premultiplied memory.
    if (!hasPicture(frame) || frame.format == AV_PIX_FMT_BGRA || frame.format == AV_PIX_FMT_BGR0) return false;
    const auto* descriptor = av_pix_fmt_desc_get(AVPixelFormat(frame.format));
    if (!descriptor || (descriptor->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_ALPHA))) return false;
    // Straight into premultiplied memory: without alpha every pixel comes out opaque.
    return convertToBgra(frame, into, QImage::Format_ARGB32_Premultiplied, converter);
}

VideoFramePtr FrameAdapter::frame(const QImage& image) {
    if (image.isNull()) return nullptr;
    // The copy lives on the heap so that its lifetime follows the FFmpeg buffer, not this call.
    auto* held = new QImage(image.format() == QImage::Format_ARGB32_Premultiplied
                                ? image
                                : image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    VideoFramePtr frame(av_frame_alloc());
    // constBits() does not detach the image. The free callback deletes the QImage once the
    // buffer's last reference goes.
    AVBufferRef* buffer = frame ? av_buffer_create(
                                      const_cast<uint8_t*>(held->constBits()), size_t(held->sizeInBytes()),
                                      [](void* opaque, uint8_t*) { delete static_cast<QImage*>(opaque); }, held,
                                      AV_BUFFER_FLAG_READONLY)
                                : nullptr;
    // The image is deleted here because no buffer took ownership of it.
    if (!buffer) {
        delete held;
        return nullptr;
    }
    frame->buf[0] = buffer;
    frame->data[0] = buffer->data;
    frame->linesize[0] = int(held->bytesPerLine());
    frame->width = held->width();
    frame->height = held->height();
    frame->format = AV_PIX_FMT_BGRA;
    return frame;
}

bool FrameAdapter::scaleIntoPlanar(SwsContext& converter, const uint8_t* const source[], const int sourceStrides[],
                                   int rows, AVFrame& target, QRect rect) {
    // More than swscale's widest block of samples.
    constexpr int kept = 64;
    // Example: rect (6,4) 5x3 gives cx=3, cy=2, chromaRight=3+3=6 and chromaRows=2.
    const int cx = rect.x() / 2, cy = rect.y() / 2;
    // swscale writes ceil(width / 2) chroma samples from cx in each of ceil(height / 2) rows.
    const int chromaRight = cx + (rect.width() + 1) / 2, chromaRows = (rect.height() + 1) / 2;
    // The saved span is clamped to what is left of the stride. It is 0 when the rectangle reaches
    // the end of the row.
    const int lumaKept = std::max(0, std::min(kept, target.linesize[0] - rect.x() - rect.width()));
    const int chromaKept = std::max(0, std::min(kept, target.linesize[1] - chromaRight));
    // The luma rows are stored first, then the rows of plane 1, then those of plane 2.
    std::vector<uint8_t> saved(static_cast<std::size_t>(rect.height() * lumaKept + 2 * chromaRows * chromaKept));
    const auto rightOf = [&](int plane, int row) {
        const int x = plane ? chromaRight : rect.x() + rect.width();
        return target.data[plane] + static_cast<std::ptrdiff_t>(row) * target.linesize[plane] + x;
    };
    const auto keep = [&](bool restore) {
        if (saved.empty()) return;  // nothing right of the rectangle (memcpy takes no null pointer, even for 0 bytes)
        uint8_t* at = saved.data();
        for (int y = 0; y < rect.height() && lumaKept > 0; ++y, at += lumaKept)
            restore ? std::memcpy(rightOf(0, rect.y() + y), at, lumaKept)
                    : std::memcpy(at, rightOf(0, rect.y() + y), lumaKept);
        for (int plane = 1; plane < 3; ++plane)
            for (int y = 0; y < chromaRows && chromaKept > 0; ++y, at += chromaKept)
                restore ? std::memcpy(rightOf(plane, cy + y), at, chromaKept)
                        : std::memcpy(at, rightOf(plane, cy + y), chromaKept);
    };
    // The bytes are saved before swscale runs and restored after it, so any write past the
    // rectangle is undone.
    keep(false);
    uint8_t* planes[4] = {
        target.data[0] + static_cast<std::ptrdiff_t>(rect.y()) * target.linesize[0] + rect.x(),
        target.data[1] + static_cast<std::ptrdiff_t>(cy) * target.linesize[1] + cx,
        target.data[2] + static_cast<std::ptrdiff_t>(cy) * target.linesize[2] + cx, nullptr};
    const int strides[4] = {target.linesize[0], target.linesize[1], target.linesize[2], 0};
    // Unlike convertToBgra, this accepts any positive row count as success.
    const bool scaled = sws_scale(&converter, source, sourceStrides, 0, rows, planes, strides) > 0;
    keep(true);
    return scaled;
}

void FrameAdapter::copyTiming(const AVFrame& from, AVFrame& to) {
    to.pts = from.pts;
    to.pkt_dts = from.pkt_dts;
    to.pkt_duration = from.pkt_duration;
    to.time_base = from.time_base;
}

}  // namespace brivel
