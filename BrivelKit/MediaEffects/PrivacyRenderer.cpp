#include "PrivacyRenderer.h"

#include "GaussianBlur.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

struct Blur {
    QRect rect;
    double sigma;
};

// The blur regions active at `time` that show, in drawing order. Blurred pixels of an
// opaque picture are opaque, so a region that lies wholly inside a later blur region,
// or inside a black one (filled after every blur), is never seen and costs nothing:
// a pile of regions over the same place costs what its top one does.
std::vector<Blur> shownBlurs(const std::vector<PrivacyRegion>& regions, double time, QSize size) {
    std::vector<QRect> covering;  // rectangles drawn above the regions looked at so far, none inside another
    const auto cover = [&covering](const QRect& rect) {
        for (const QRect& c : covering)
            if (c.contains(rect)) return;
        std::erase_if(covering, [&rect](const QRect& c) { return rect.contains(c); });
        covering.push_back(rect);
    };
    for (const PrivacyRegion& region : regions)
        if (region.mode == PrivacyRegion::Mode::solid && region.isActive(time))
            if (const std::optional<QRect> rect = PrivacyRenderer::pixelRect(region, size)) cover(*rect);
    std::vector<Blur> shown;
    for (auto it = regions.rbegin(); it != regions.rend(); ++it) {
        if (it->mode != PrivacyRegion::Mode::blur || !it->isActive(time)) continue;
        const std::optional<QRect> rect = PrivacyRenderer::pixelRect(*it, size);
        if (!rect) continue;
        const bool hidden =
            std::any_of(covering.begin(), covering.end(), [&](const QRect& c) { return c.contains(*rect); });
        if (hidden) continue;
        shown.push_back({*rect, PrivacyRenderer::blurRadius(it->strength, size.height())});
        cover(*rect);
    }
    std::reverse(shown.begin(), shown.end());
    return shown;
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
    for (const Blur& blur : shownBlurs(regions, time, source.size()))
        GaussianBlur::blur(source, blur.rect, blur.sigma, target, GaussianBlur::Compose::sourceOver);
    fillSolid(target, regions, time);
}

void PrivacyRenderer::renderInPlace(QImage& picture, const std::vector<PrivacyRegion>& regions, double time,
                                    Workspace& workspace) {
    const std::vector<Blur> shown = shownBlurs(regions, time, picture.size());
    if (shown.size() == 1) {
        GaussianBlur::blur(picture, shown.front().rect, shown.front().sigma, picture,
                           GaussianBlur::Compose::sourceOver, workspace.blur);
    } else if (shown.size() > 1) {
        // Every region blurs the picture as it was before any was drawn: one copy of it,
        // however many regions there are.
        QImage& untouched = workspace.untouched;
        if (untouched.size() != picture.size() || untouched.format() != picture.format())
            untouched = QImage(picture.size(), picture.format());
        const std::size_t rowBytes = std::size_t(picture.width()) * 4;
        for (int row = 0; row < picture.height(); ++row)
            std::memcpy(untouched.scanLine(row), picture.constScanLine(row), rowBytes);
        for (const Blur& blur : shown)
            GaussianBlur::blur(untouched, blur.rect, blur.sigma, picture, GaussianBlur::Compose::sourceOver,
                               workspace.blur);
    }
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
