#include "PrivacyCanvas.h"

#include "FrameAdapter.h"

#include <cstring>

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

}  // namespace brivel
