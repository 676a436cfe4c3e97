#include "RenderEngine/EncoderPicture.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <limits>

namespace brivel {

namespace {

constexpr int kRowAlignment = 64;

int aligned(int bytes) { return (bytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment; }

// BT.601 limited range, the colours swscale writes by default: Y, Cb and Cr of an
// 8-bit RGB colour, without their offsets.
struct Weights {
    double y[3], u[3], v[3];
};
constexpr Weights bt601{
    {219.0 / 255 * 0.299, 219.0 / 255 * 0.587, 219.0 / 255 * 0.114},
    {224.0 / 255 * -0.168736, 224.0 / 255 * -0.331264, 224.0 / 255 * 0.5},
    {224.0 / 255 * 0.5, 224.0 / 255 * -0.418688, 224.0 / 255 * -0.081312},
};

// Rounded to the nearest byte, halves up, without a library call per pixel; below 0 (or not a
// number) is 0.
uint8_t byte(double value) {
    if (!(value > 0)) return 0;
    if (value >= 254.5) return 255;
    return static_cast<uint8_t>(value + 0.5);
}

}  // namespace

SwsContextPtr EncoderPicture::converter(int width, int height) {
    SwsContextPtr context(sws_alloc_context());
    SwsContext* c = context.get();
    if (!c) return nullptr;
    av_opt_set_int(c, "srcw", width, 0);
    av_opt_set_int(c, "srch", height, 0);
    av_opt_set_int(c, "src_format", AV_PIX_FMT_BGRA, 0);
    av_opt_set_int(c, "dstw", width, 0);
    av_opt_set_int(c, "dsth", height, 0);
    av_opt_set_int(c, "dst_format", format, 0);
    av_opt_set_int(c, "sws_flags", SWS_BILINEAR, 0);
    // The converter cuts large pictures into slices that its own threads convert side by side.
    av_opt_set_int(c, "threads", height >= 480 ? 4 : 1, 0);
    if (sws_init_context(c, nullptr, nullptr) < 0) return nullptr;
    return context;
}

bool EncoderPicture::convert(const QImage& image, AVFrame& picture, SwsContext& converter) {
    // The image as the converter's source frame. Its buffer only borrows the image's
    // pixels (the converter would copy a frame that owns no buffer); the image outlives
    // the conversion.
    const FramePtr source(av_frame_alloc());
    if (!source) return false;
    source->format = AV_PIX_FMT_BGRA;
    source->width = image.width();
    source->height = image.height();
    source->data[0] = const_cast<uint8_t*>(image.constBits());
    source->linesize[0] = static_cast<int>(image.bytesPerLine());
    source->buf[0] = av_buffer_create(source->data[0], static_cast<std::size_t>(image.sizeInBytes()),
                                      [](void*, uint8_t*) {}, nullptr, AV_BUFFER_FLAG_READONLY);
    if (!source->buf[0]) return false;
    return sws_scale_frame(&converter, &picture, source.get()) >= 0;
}

VideoFramePtr EncoderPicture::fromImage(const QImage& image) {
    if (image.isNull() || image.width() % 2 || image.height() % 2) return nullptr;
    VideoFramePtr picture(av_frame_alloc());
    if (!picture) return nullptr;
    picture->format = format;
    picture->width = image.width();
    picture->height = image.height();
    if (av_frame_get_buffer(picture.get(), 0) < 0) return nullptr;
    const SwsContextPtr context = converter(image.width(), image.height());
    if (!context || !convert(image, *picture, *context)) return nullptr;
    return picture;
}

void EncoderPicture::drawOver(AVFrame& picture, const QImage& layer, QPoint at, QRect from) {
    if (picture.format != format || layer.format() != QImage::Format_ARGB32_Premultiplied) return;
    from = from.intersected(layer.rect());
    // The part that lands inside the picture, in picture pixels.
    const QRect area = QRect(at, from.size()).intersected(QRect(0, 0, picture.width, picture.height));
    if (area.isEmpty()) return;
    const QPoint shift = from.topLeft() - at;  // picture pixel + shift = layer pixel
    const auto pixel = [&](int x, int y) -> QRgb {
        return reinterpret_cast<const QRgb*>(layer.constScanLine(y + shift.y()))[x + shift.x()];
    };

    for (int y = area.top(); y <= area.bottom(); ++y) {
        uint8_t* luma = picture.data[0] + static_cast<std::ptrdiff_t>(y) * picture.linesize[0];
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = pixel(x, y);
            const int a = qAlpha(p);
            if (a == 0) continue;
            const double contribution =
                bt601.y[0] * qRed(p) + bt601.y[1] * qGreen(p) + bt601.y[2] * qBlue(p) + 16.0 * a / 255;
            luma[x] = byte(contribution + (255 - a) / 255.0 * luma[x]);
        }
    }
    // Chroma: each 2x2 block that the area touches, from the mean of its four pixels
    // (pixels the layer does not cover count as transparent).
    for (int cy = area.top() / 2; cy <= area.bottom() / 2; ++cy) {
        uint8_t* cb = picture.data[1] + static_cast<std::ptrdiff_t>(cy) * picture.linesize[1];
        uint8_t* cr = picture.data[2] + static_cast<std::ptrdiff_t>(cy) * picture.linesize[2];
        for (int cx = area.left() / 2; cx <= area.right() / 2; ++cx) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int y = 2 * cy; y < 2 * cy + 2; ++y)
                for (int x = 2 * cx; x < 2 * cx + 2; ++x) {
                    if (!area.contains(x, y)) continue;
                    const QRgb p = pixel(x, y);
                    r += qRed(p);
                    g += qGreen(p);
                    b += qBlue(p);
                    a += qAlpha(p);
                }
            if (a == 0) continue;
            r /= 4, g /= 4, b /= 4, a /= 4;
            const double keep = (255 - a) / 255.0;
            cb[cx] = byte(bt601.u[0] * r + bt601.u[1] * g + bt601.u[2] * b + 128.0 * a / 255 + keep * cb[cx]);
            cr[cx] = byte(bt601.v[0] * r + bt601.v[1] * g + bt601.v[2] * b + 128.0 * a / 255 + keep * cr[cx]);
        }
    }
}

EncoderPicturePool::EncoderPicturePool(int width, int height) {
    if (width <= 0 || height <= 0 || width > (1 << 16) || height > (1 << 16)) return;
    pictureWidth = width;
    pictureHeight = height;
    lumaStride = aligned(width);
    chromaStride = aligned((width + 1) / 2);
    const long long size = static_cast<long long>(lumaStride) * height +
                           2LL * chromaStride * ((height + 1) / 2) + kRowAlignment;
    if (size > std::numeric_limits<int>::max()) return;  // FFmpeg buffers are int-sized
    pool = av_buffer_pool_init(static_cast<std::size_t>(size), nullptr);
}

EncoderPicturePool::~EncoderPicturePool() {
    // The memory of pictures still held goes when the last of them does.
    if (pool) av_buffer_pool_uninit(&pool);
}

VideoFramePtr EncoderPicturePool::allocate() {
    if (!pool) return nullptr;
    VideoFramePtr picture(av_frame_alloc());
    if (!picture) return nullptr;
    picture->buf[0] = av_buffer_pool_get(pool);
    if (!picture->buf[0]) return nullptr;
    uint8_t* data = picture->buf[0]->data;
    picture->format = EncoderPicture::format;
    picture->width = pictureWidth;
    picture->height = pictureHeight;
    picture->data[0] = data;
    picture->linesize[0] = lumaStride;
    picture->data[1] = data + static_cast<std::ptrdiff_t>(lumaStride) * pictureHeight;
    picture->linesize[1] = chromaStride;
    picture->data[2] = picture->data[1] + static_cast<std::ptrdiff_t>(chromaStride) * ((pictureHeight + 1) / 2);
    picture->linesize[2] = chromaStride;
    picture->sample_aspect_ratio = {1, 1};
    return picture;
}

}  // namespace brivel
