/*
 * Draws freehand strokes, arrows and rectangles given in frame fractions with a QPainter. mapMark
 * scales each visible mark into frame units and computes its stroke width and a padded extent.
 * draw then paints an opaque mark without glow directly; any other mark goes through drawGrouped,
 * which renders it into a per-thread scratch layer, blurs a glow under it if asked, and composites
 * it once with the mark's opacity. bounds unites the extents and clips them to the frame, and
 * overlay renders into an image of exactly those bounds.
 */
#include "AnnotationRenderer.h"

#include "GaussianBlur.h"
#include "ScratchBuffer.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace brivel {
namespace {

constexpr double kArrowHeadShare = 0.6;         // of the arrow's length, at most
constexpr double kArrowHeadPerStroke = 4.5;     // stroke widths, at least 10 units
constexpr double kArrowHeadMinimum = 10;
constexpr double kArrowHalfWidthShare = 0.42;   // of the head length
constexpr double kArrowShaftInset = 0.8;        // head lengths back from the tip
// The corner radius is at most half the shorter side and at most 1.5 stroke widths.
constexpr double kCornerShareOfSide = 0.5;
constexpr double kCornerPerStroke = 1.5;
// Margin = 6 × stroke + 2; a 4-unit stroke pads the points' box by 26 units on each side.
constexpr double kBoundsMarginPerStroke = 6;
constexpr double kBoundsMarginExtra = 2;

// A mark ready to draw: its points in frame units, stroke width, colour and alpha.
struct MappedMark {
    // Points into the caller's vector, so a MappedMark is used only within the loop over that
    // vector.
    const ScreenAnnotation* annotation = nullptr;
    std::vector<QPointF> points;
    double strokeWidth = 1;
    QRectF extent;  // the points' box grown by the bounds margin
};

// NaN or infinity becomes 0; anything else is clamped to [0, 1].
double unitChannel(double value) { return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0; }

std::optional<MappedMark> mapMark(const ScreenAnnotation& annotation, QSizeF size) {
    // Written as !(>) so a NaN opacity is dropped too.
    if (!(annotation.opacity > AnnotationRenderer::visibilityThreshold) || annotation.points.empty())
        return std::nullopt;
    MappedMark mark;
    mark.annotation = &annotation;
    mark.points.reserve(annotation.points.size());
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const Point& p : annotation.points) {
        // Points are fractions of the frame; (0.5, 0.25) on a 1920×1080 frame maps to (960, 270).
        const QPointF mapped(p.x * size.width(), p.y * size.height());
        // One non-finite point drops the whole mark, which then neither draws nor adds to bounds.
        if (!std::isfinite(mapped.x()) || !std::isfinite(mapped.y())) return std::nullopt;
        // The first point seeds the box, so it never includes the 0 the variables start at.
        if (mark.points.empty()) {
            minX = maxX = mapped.x();
            minY = maxY = mapped.y();
        } else {
            minX = std::min(minX, mapped.x()), maxX = std::max(maxX, mapped.x());
            minY = std::min(minY, mapped.y()), maxY = std::max(maxY, mapped.y());
        }
        mark.points.push_back(mapped);
    }
    // lineWidth is a share of the frame height.
    mark.strokeWidth = AnnotationRenderer::strokeWidth(annotation.lineWidth, size.height());
    const double margin = kBoundsMarginPerStroke * mark.strokeWidth + kBoundsMarginExtra;
    mark.extent = QRectF(QPointF(minX - margin, minY - margin), QPointF(maxX + margin, maxY + margin));
    return mark;
}

// The diameter is the stroke width, so a dot matches the round cap of a stroke of the same mark.
void fillDot(QPainter& painter, QPointF centre, double diameter, const QColor& colour) {
    QPainterPath dot;
    dot.addEllipse(centre, diameter / 2, diameter / 2);
    painter.fillPath(dot, colour);
}

// Draws one mark at full opacity with the painter's current transform.
void drawShape(QPainter& painter, const MappedMark& mark, const QColor& colour) {
    const double w = mark.strokeWidth;
    const QPen pen(colour, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const std::vector<QPointF>& points = mark.points;
    switch (mark.annotation->shape) {
    case ScreenAnnotation::Shape::freehand:
        // A single point is drawn as a dot of the stroke width.
        if (points.size() == 1) fillDot(painter, points.front(), w, colour);
        else painter.strokePath(AnnotationRenderer::freehandPath(points), pen);
        break;
    case ScreenAnnotation::Shape::arrow: {
        // Only the first and last points matter for an arrow.
        const auto arrow = AnnotationRenderer::arrowGeometry(points.front(), points.back(), w);
        if (arrow.isDot) {
            fillDot(painter, arrow.start, w, colour);
            break;
        }
        // The shaft stops inside the head, not at the tip, so its round cap cannot poke past the
        // tip by half a stroke.
        QPainterPath shaft(arrow.start);
        shaft.lineTo(arrow.shaftEnd);
        painter.strokePath(shaft, pen);
        QPainterPath head;
        head.setFillRule(Qt::WindingFill);
        head.addPolygon(QPolygonF({arrow.tip, arrow.headLeft, arrow.headRight}));
        head.closeSubpath();
        painter.fillPath(head, colour);
        break;
    }
    case ScreenAnnotation::Shape::rectangle:
        // A rectangle thinner than minimumRectangleSide in either direction draws nothing.
        if (const auto box = AnnotationRenderer::rectangleGeometry(points.front(), points.back(), w)) {
            QPainterPath outline;
            outline.addRoundedRect(box->rect, box->cornerRadius, box->cornerRadius);
            painter.strokePath(outline, pen);
        }
        break;
    }
}

// Layer images live only within one drawGrouped call; their memory is kept per thread.
QImage scratchImage(ScratchBuffer<uchar>& memory, QSize pixels, qreal ratio) {
    // 4 bytes per ARGB32 pixel, rows packed with no padding.
    const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
    // The QImage wraps this memory without copying, so an image is valid only until the next
    // scratchImage call on the same buffer in that thread.
    memory.ensure(std::size_t(rowBytes) * std::size_t(pixels.height()));
    QImage image(memory.data(), pixels.width(), pixels.height(), rowBytes, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return image;
}

// Draws one mark as a group: rendered at full opacity into a layer, given its glow,
// then composited once with the mark's opacity, so overlapping parts of one mark
// do not add up.
void drawGrouped(QPainter& painter, const MappedMark& mark, const QColor& colour, QSizeF size, double alpha) {
    const QTransform toDevice = painter.combinedTransform();
    const QRectF visible = mark.extent.intersected(QRectF(QPointF(0, 0), size));
    // The visible part of the extent, in device pixels, grown outwards to whole pixels.
    const QRect area = toDevice.mapRect(visible).toAlignedRect();
    if (area.isEmpty()) return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // thread_local, so draws on different threads never share scratch memory. There are two
    // buffers because the blur reads the layer while writing the glow.
    thread_local ScratchBuffer<uchar> layerMemory, glowMemory;
    QImage layer = scratchImage(layerMemory, area.size() * ratio, ratio);
    // Scratch memory keeps whatever was drawn last, so it must be cleared.
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        // The device transform is shifted so the area's top-left corner lands at the layer's
        // origin.
        layerPainter.setTransform(toDevice * QTransform::fromTranslate(-area.x(), -area.y()));
        // The painter ends at the closing brace, which must happen before the layer is read.
        drawShape(layerPainter, mark, colour);
    }
    if (mark.annotation->glow) {
        // A shadow of the mark's own colour under it, offset (0, 0): the layer holds
        // nothing but that colour, so the shadow is the layer blurred. The shadow blur
        // is twice the Gaussian's standard deviation.
        const double scale = std::sqrt(std::abs(toDevice.determinant()));
        // With a 4-unit stroke, scale 1 and ratio 1: sigma = 1.6 × 4 / 2 = 3.2 pixels.
        const double sigma = AnnotationRenderer::glowBlurFactor * mark.strokeWidth / 2 * scale * ratio;
        QImage glow = scratchImage(glowMemory, layer.size(), ratio);
        GaussianBlur::blur(layer, layer.rect(), sigma, glow, GaussianBlur::Compose::replace);
        {
            QPainter glowPainter(&glow);
            // The crisp mark is drawn over its own blurred copy.
            glowPainter.drawImage(QPointF(0, 0), layer);
        }
        // layer now refers to the glow image, which lives in glowMemory.
        layer = glow;
    }
    painter.save();
    // With no world or view transform, area's device coordinates place the layer directly, and
    // opacity is applied once to the whole group.
    painter.setWorldTransform(QTransform());
    painter.setViewTransformEnabled(false);
    painter.setOpacity(alpha);
    painter.drawImage(QPointF(area.topLeft()), layer);
    painter.restore();
}

}  // namespace

double AnnotationRenderer::strokeWidth(double lineWidth, double height) {
    // lineWidth 0.004 on a 1080-high frame gives 4.32; on a 100-high frame it gives 0.4, raised to
    // 1.
    const double w = lineWidth * height;
    if (!std::isfinite(w)) return minimumStrokeWidth;
    return w > minimumStrokeWidth ? w : minimumStrokeWidth;
}

AnnotationRenderer::ArrowGeometry AnnotationRenderer::arrowGeometry(QPointF from, QPointF to, double strokeWidth) {
    ArrowGeometry g;
    g.start = from;
    g.tip = to;
    const QPointF d = to - from;
    const double length = std::hypot(d.x(), d.y());
    // Written as !(>) so a NaN length also becomes a dot.
    if (!(length > minimumArrowLength)) {
        g.isDot = true;
        return g;
    }
    const QPointF u = d / length;
    // Head = min(0.6 × length, max(4.5 × stroke, 10)). Length 100 with stroke 4 gives 18; length
    // 20 gives 12, capped by the arrow's own length.
    g.headLength = std::min(kArrowHeadShare * length, std::max(kArrowHeadPerStroke * strokeWidth, kArrowHeadMinimum));
    // The head's half width is 0.42 of its length: an 18-unit head is 7.56 wide on each side.
    g.headHalfWidth = kArrowHalfWidthShare * g.headLength;
    const QPointF base = to - g.headLength * u;
    // The unit direction turned a quarter; which side counts as left depends on the y-down axes.
    const QPointF normal(-u.y(), u.x());
    g.headLeft = base + g.headHalfWidth * normal;
    g.headRight = base - g.headHalfWidth * normal;
    g.shaftEnd = to - kArrowShaftInset * g.headLength * u;
    return g;
}

std::optional<AnnotationRenderer::RectangleGeometry> AnnotationRenderer::rectangleGeometry(QPointF first, QPointF last,
                                                                                         double strokeWidth) {
    // Any two opposite corners, in either order, give the same normalised rectangle.
    const QRectF rect(QPointF(std::min(first.x(), last.x()), std::min(first.y(), last.y())),
                      QSizeF(std::abs(last.x() - first.x()), std::abs(last.y() - first.y())));
    // NaN sides fail this test too.
    if (!(rect.width() > minimumRectangleSide) || !(rect.height() > minimumRectangleSide)) return std::nullopt;
    // A 100×40 rectangle with a 4-unit stroke gets min(20, 6) = 6.
    const double radius =
        std::min(kCornerShareOfSide * std::min(rect.width(), rect.height()), kCornerPerStroke * strokeWidth);
    return RectangleGeometry{rect, radius};
}

QPainterPath AnnotationRenderer::freehandPath(const std::vector<QPointF>& points) {
    QPainterPath path;
    if (points.empty()) return path;
    path.moveTo(points.front());
    // For points A, B, C, D: move to A, curve through B to the midpoint of B and C, through C to
    // the midpoint of C and D, then a line to D. Two points give just a line.
    for (std::size_t i = 1; i + 1 < points.size(); ++i)
        path.quadTo(points[i], (points[i] + points[i + 1]) / 2);
    if (points.size() > 1) path.lineTo(points.back());
    return path;
}

void AnnotationRenderer::draw(const std::vector<ScreenAnnotation>& annotations, QPainter& painter, QSizeF size) {
    for (const ScreenAnnotation& annotation : annotations) {
        const auto mark = mapMark(annotation, size);
        if (!mark) continue;
        const QColor colour = QColor::fromRgbF(float(unitChannel(annotation.red)), float(unitChannel(annotation.green)),
                                               float(unitChannel(annotation.blue)));
        // Opacity above 1 is clamped; values at or below the threshold were already dropped by
        // mapMark.
        const double alpha = std::min(annotation.opacity, 1.0);
        // Only an opaque mark without glow skips the layer; at full opacity its overlapping parts
        // look the same either way.
        if (alpha >= 1 && !annotation.glow) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            drawShape(painter, *mark, colour);
            painter.restore();
        } else {
            drawGrouped(painter, *mark, colour, size, alpha);
        }
    }
}

std::optional<QRectF> AnnotationRenderer::bounds(const std::vector<ScreenAnnotation>& annotations, QSizeF size) {
    std::optional<QRectF> united;
    for (const ScreenAnnotation& annotation : annotations) {
        // The extents are united before any clipping, so marks lying partly outside still count.
        if (const auto mark = mapMark(annotation, size)) united = united ? united->united(mark->extent) : mark->extent;
    }
    if (!united) return std::nullopt;
    // Rounded outwards to whole units, then cut at the frame edges.
    const double left = std::max(std::floor(united->left()), 0.0);
    const double top = std::max(std::floor(united->top()), 0.0);
    const double right = std::min(std::ceil(united->right()), size.width());
    const double bottom = std::min(std::ceil(united->bottom()), size.height());
    // Equal edges leave an empty rectangle, which overlay then refuses.
    if (left > right || top > bottom) return std::nullopt;  // wholly outside the frame
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

std::optional<AnnotationOverlay> AnnotationRenderer::overlay(const std::vector<ScreenAnnotation>& annotations,
                                                             QSize size) {
    const auto area = bounds(annotations, QSizeF(size));
    if (!area || area->width() < 1 || area->height() < 1) return std::nullopt;
    // bounds returns whole numbers, so toRect loses nothing.
    const QRect pixels = area->toRect();  // integral already
    QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    // A null image means the allocation failed, and no overlay is returned.
    if (image.isNull()) return std::nullopt;
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // Frame coordinates are shifted so the bounds' top-left corner lands at the image origin.
        painter.translate(-pixels.x(), -pixels.y());
        draw(annotations, painter, QSizeF(size));
    }
    return AnnotationOverlay{image, pixels.topLeft()};
}

}  // namespace brivel
