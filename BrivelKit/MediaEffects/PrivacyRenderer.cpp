#include "PrivacyRenderer.h"

#include "GaussianBlur.h"

#include <cmath>

namespace brivel {

namespace {

// Black over the solid regions active at `time`.
void fillSolid(QImage& target, const std::vector<PrivacyRegion>& regions, double time) {
    for (const PrivacyRegion& region : regions) {
        if (region.mode != PrivacyRegion::Mode::solid || !region.isActive(time)) continue;
        if (auto rect = PrivacyRenderer::pixelRect(region, target.size())) {
            for (int row = rect->top(); row <= rect->bottom(); ++row) {
                auto* pixel = reinterpret_cast<QRgb*>(target.scanLine(row)) + rect->left();
                std::fill(pixel, pixel + rect->width(), qRgba(0, 0, 0, 255));
            }
        }
    }
}

}  // namespace

double PrivacyRenderer::effectiveStrength(double strength) {
    if (!std::isfinite(strength)) return defaultBlurStrength;
    if (strength < minimumBlurStrength) return minimumBlurStrength;
    return strength > maximumBlurStrength ? maximumBlurStrength : strength;
}

double PrivacyRenderer::blurRadius(double strength, int frameHeight) {
    return effectiveStrength(strength) * frameHeight / referenceFrameHeight;
}

std::optional<QRect> PrivacyRenderer::pixelRect(const PrivacyRegion& region, QSize frameSize) {
    const double x = region.x, y = region.y, w = region.width, h = region.height;
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
    if (!(w > 0) || !(h > 0)) return std::nullopt;
    const double width = frameSize.width(), height = frameSize.height();
    const double left = std::floor(x * width);
    const double top = std::floor(y * height);
    const double right = std::ceil(x * width + w * width);
    const double bottom = std::ceil(y * height + h * height);
    // Cut at the frame in floating point, so far-away rectangles never overflow an int.
    const double l = left < 0 ? 0 : left, t = top < 0 ? 0 : top;
    const double r = right > width ? width : right, b = bottom > height ? height : bottom;
    if (!(l < r) || !(t < b)) return std::nullopt;
    return QRect(QPoint(int(l), int(t)), QPoint(int(r) - 1, int(b) - 1));
}

void PrivacyRenderer::render(const QImage& source, QImage& target, const std::vector<PrivacyRegion>& regions,
                             double time) {
    const QSize size = source.size();
    for (const PrivacyRegion& region : regions) {
        if (region.mode != PrivacyRegion::Mode::blur || !region.isActive(time)) continue;
        if (auto rect = pixelRect(region, size))
            GaussianBlur::blur(source, *rect, blurRadius(region.strength, size.height()), target,
                               GaussianBlur::Compose::sourceOver);
    }
    fillSolid(target, regions, time);
}

void PrivacyRenderer::renderInPlace(QImage& picture, const std::vector<PrivacyRegion>& regions, double time,
                                    Workspace& workspace) {
    const QSize size = picture.size();
    // Every blurred rectangle is made before any is drawn, so none reads another's pixels.
    std::vector<QImage>& layers = workspace.layers;
    std::vector<QPoint>& origins = workspace.origins;
    origins.clear();
    std::size_t made = 0;
    for (const PrivacyRegion& region : regions) {
        if (region.mode != PrivacyRegion::Mode::blur || !region.isActive(time)) continue;
        const std::optional<QRect> rect = pixelRect(region, size);
        if (!rect) continue;
        if (layers.size() <= made) layers.emplace_back();
        const QRect blurred =
            GaussianBlur::blurLayer(picture, *rect, blurRadius(region.strength, size.height()), layers[made], workspace.blur);
        if (blurred.isEmpty()) continue;
        origins.push_back(blurred.topLeft());
        ++made;
    }
    for (std::size_t i = 0; i < made; ++i) GaussianBlur::composeOver(layers[i], picture, origins[i]);
    fillSolid(picture, regions, time);
}

QImage PrivacyRenderer::image(const QImage& frame, const std::vector<PrivacyRegion>& regions, double time) {
    QImage result = frame.format() == QImage::Format_ARGB32_Premultiplied
                        ? frame
                        : frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    bool anyActive = false;
    for (const PrivacyRegion& region : regions)
        anyActive = anyActive || (region.isActive(time) && pixelRect(region, result.size()));
    if (!anyActive) return result;
    const QImage source = result;  // the untouched input; `result` detaches on the first write
    render(source, result, regions, time);
    return result;
}

std::optional<PrivacyComposition> PrivacyRenderer::composition(std::vector<PrivacyRegion> regions, double leadIn) {
    if (regions.empty()) return std::nullopt;
    return PrivacyComposition{std::move(regions), leadIn};
}

QImage PrivacyComposition::apply(const QImage& frame, double compositionTime) const {
    return PrivacyRenderer::image(frame, regions, compositionTime - leadIn);
}

}  // namespace brivel
