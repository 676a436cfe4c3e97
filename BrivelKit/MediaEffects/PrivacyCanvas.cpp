#include "PrivacyCanvas.h"

#include "FrameAdapter.h"

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace brivel {

bool PrivacyCanvas::convert(const AVFrame& picture) {
    if (!picture.data[0] || picture.width <= 0 || picture.height <= 0) return false;
    const QSize size(picture.width, picture.height);
    if (canvas.size() != size) canvas = QImage(size, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull()) return false;
    const auto* descriptor = av_pix_fmt_desc_get(AVPixelFormat(picture.format));
    const bool packed = picture.format == AV_PIX_FMT_BGRA || picture.format == AV_PIX_FMT_BGR0;
    if (descriptor && !packed && !(descriptor->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_ALPHA))) {
        // A decoded picture without alpha (YUV, most often): converted into the canvas in one
        // pass, as FrameAdapter::image converts it (its alpha comes out opaque).
        converter.reset(sws_getCachedContext(converter.release(), picture.width, picture.height,
                                             AVPixelFormat(picture.format), picture.width, picture.height,
                                             AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr));
        if (!converter) return false;
        uint8_t* planes[4] = {canvas.bits(), nullptr, nullptr, nullptr};
        int strides[4] = {int(canvas.bytesPerLine()), 0, 0, 0};
        return sws_scale(converter.get(), picture.data, picture.linesize, 0, picture.height, planes, strides) ==
               picture.height;
    }
    // Any other picture: read as the adapter reads it, then copied in.
    const std::optional<QImage> image = FrameAdapter::image(picture);
    if (!image || image->size() != size) return false;
    const std::size_t rowBytes = std::size_t(size.width()) * 4;
    for (int row = 0; row < size.height(); ++row) std::memcpy(canvas.scanLine(row), image->constScanLine(row), rowBytes);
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

}  // namespace brivel
