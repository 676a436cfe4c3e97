#include "PrivacyCanvas.h"

#include "FrameAdapter.h"

#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace brivel {

bool PrivacyCanvas::convert(const AVFrame& picture) {
    // A decoded picture (YUV, most often) goes straight into the canvas.
    if (FrameAdapter::convertOpaque(picture, canvas, converter)) return true;
    // Any other picture: read as the adapter reads it, then copied in.
    const std::optional<QImage> image = FrameAdapter::image(picture);
    if (!image) return false;
    if (canvas.size() != image->size() || canvas.format() != QImage::Format_ARGB32_Premultiplied)
        canvas = QImage(image->size(), QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) return false;
    const std::size_t rowBytes = std::size_t(image->width()) * 4;
    for (int row = 0; row < image->height(); ++row)
        std::memcpy(canvas.scanLine(row), image->constScanLine(row), rowBytes);
    return true;
}

const AVFrame* PrivacyCanvas::draw(const AVFrame& picture, const std::vector<PrivacyRegion>& regions, double time) {
    if (!convert(picture)) return nullptr;
    PrivacyRenderer::renderInPlace(canvas, regions, time, workspace);
    view = AVFrame{};
    view.data[0] = canvas.bits();
    view.linesize[0] = int(canvas.bytesPerLine());
    view.width = canvas.width();
    view.height = canvas.height();
    view.format = AV_PIX_FMT_BGRA;
    return &view;
}

namespace {

// `rect` widened to even edges (whole 2x2 chroma blocks), cut to `bounds`.
QRect evenOutwards(const QRect& rect, const QRect& bounds) {
    const int x0 = rect.left() & ~1, y0 = rect.top() & ~1;
    const int x1 = (rect.right() + 2) & ~1, y1 = (rect.bottom() + 2) & ~1;
    return QRect(x0, y0, x1 - x0, y1 - y0).intersected(bounds);
}

// The converter between a block of a YUV 4:2:0 picture and a BGRA image.
SwsContext* blockConverter(SwsContextPtr& converter, QSize size, AVPixelFormat from, AVPixelFormat to) {
    converter.reset(sws_getCachedContext(converter.release(), size.width(), size.height(), from, size.width(),
                                         size.height(), to, SWS_POINT, nullptr, nullptr, nullptr));
    return converter.get();
}

uint8_t* pixelsAt(QImage& image, QPoint at) {
    return image.bits() + static_cast<std::ptrdiff_t>(at.y()) * image.bytesPerLine() + at.x() * 4;
}

// Converts the block `rect` (even top-left) of `picture` into the same pixels of `image`.
bool readBlock(const AVFrame& picture, QImage& image, const QRect& rect, SwsContextPtr& converter) {
    SwsContext* c = blockConverter(converter, rect.size(), AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA);
    if (!c) return false;
    const int cx = rect.x() / 2, cy = rect.y() / 2;
    const uint8_t* planes[4] = {
        picture.data[0] + static_cast<std::ptrdiff_t>(rect.y()) * picture.linesize[0] + rect.x(),
        picture.data[1] + static_cast<std::ptrdiff_t>(cy) * picture.linesize[1] + cx,
        picture.data[2] + static_cast<std::ptrdiff_t>(cy) * picture.linesize[2] + cx, nullptr};
    uint8_t* pixels[4] = {pixelsAt(image, rect.topLeft()), nullptr, nullptr, nullptr};
    const int pixelStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    return sws_scale(c, planes, picture.linesize, 0, rect.height(), pixels, pixelStride) == rect.height();
}

// Converts the block `rect` (even top-left) of `image` back into the same pixels of `picture`.
bool writeBlock(QImage& image, AVFrame& picture, const QRect& rect, SwsContextPtr& converter) {
    SwsContext* c = blockConverter(converter, rect.size(), AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P);
    if (!c) return false;
    const uint8_t* pixels[4] = {pixelsAt(image, rect.topLeft()), nullptr, nullptr, nullptr};
    const int pixelStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    return FrameAdapter::scaleIntoPlanar(*c, pixels, pixelStride, rect.height(), picture, rect);
}

}  // namespace

const AVFrame* PrivacyCanvas::drawPlanar(const AVFrame& picture, const std::vector<PrivacyRegion>& regions,
                                         double time) {
    if (picture.format != AV_PIX_FMT_YUV420P || picture.width <= 0 || picture.height <= 0 || !picture.data[2])
        return nullptr;
    const QSize size(picture.width, picture.height);
    const QRect bounds(QPoint(0, 0), size);
    // What the regions write, and what they read (a blur reads around its rectangle).
    std::vector<QRect> written;
    QRect read;
    for (const PrivacyRegion& region : regions) {
        if (!region.isActive(time)) continue;
        const std::optional<QRect> rect = PrivacyRenderer::pixelRect(region, size);
        if (!rect) continue;
        written.push_back(evenOutwards(*rect, bounds));
        int reach = 0;
        if (region.mode == PrivacyRegion::Mode::blur)
            reach = GaussianBlur::reach(PrivacyRenderer::blurRadius(region.strength, size.height())) + 1;
        read |= evenOutwards(rect->adjusted(-reach, -reach, reach, reach), bounds);
    }
    if (written.empty()) return &picture;

    if (!planar || planar->width != picture.width || planar->height != picture.height) {
        planar.reset(av_frame_alloc());
        if (!planar) return nullptr;
        planar->format = AV_PIX_FMT_YUV420P;
        planar->width = picture.width;
        planar->height = picture.height;
        if (av_frame_get_buffer(planar.get(), 0) < 0) {
            planar.reset();
            return nullptr;
        }
    }
    if (av_frame_copy(planar.get(), &picture) < 0) return nullptr;
    if (canvas.size() != size || canvas.format() != QImage::Format_ARGB32_Premultiplied)
        canvas = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) return nullptr;
    // Only the pixels the regions read are filled in; the rest of the canvas is not looked at.
    if (!readBlock(picture, canvas, read, toCanvas)) return nullptr;
    PrivacyRenderer::renderInPlace(canvas, regions, time, workspace);
    for (const QRect& rect : written)
        if (!writeBlock(canvas, *planar, rect, fromCanvas)) return nullptr;
    return planar.get();
}

}  // namespace brivel
