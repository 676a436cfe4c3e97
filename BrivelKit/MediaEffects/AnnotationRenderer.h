#pragma once
// Turns the marks drawn while recording into pixels. The same routine draws
// them live on the display and into the overlay burnt into the recording, so
// both match stroke for stroke.
//
// Units are those of the `size` argument: pixels for the recorder's overlay,
// the view's own units on screen. Coordinates have their origin at the top-left
// corner, y growing downwards.

#include "EditModel/ScreenAnnotation.h"

#include <QImage>
#include <QPainterPath>
#include <QPoint>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

class QPainter;

namespace brivel {

// The drawings rendered into an image of exactly their bounds, to be composited
// over a frame with its top-left corner at `origin` (frame pixels).
struct AnnotationOverlay {
    QImage image;  // ARGB32_Premultiplied
    QPoint origin;

    bool operator==(const AnnotationOverlay&) const = default;
};

struct AnnotationRenderer {
    static constexpr double visibilityThreshold = 0.003;  // marks at or below this opacity are not drawn
    static constexpr double minimumStrokeWidth = 1;
    static constexpr double glowBlurFactor = 1.6;  // shadow blur = 1.6 x stroke width
    static constexpr double minimumArrowLength = 0.5;
    static constexpr double minimumRectangleSide = 0.5;

    // lineWidth x height, at least 1; 1 when not finite.
    static double strokeWidth(double lineWidth, double height);

    struct ArrowGeometry {
        bool isDot = false;  // too short for an arrow: a dot of the stroke width at the start
        QPointF start;
        QPointF shaftEnd;  // 0.8 head lengths back from the tip, inside the head
        QPointF tip;
        QPointF headLeft;
        QPointF headRight;
        double headLength = 0;
        double headHalfWidth = 0;
        bool operator==(const ArrowGeometry&) const = default;
    };
    static ArrowGeometry arrowGeometry(QPointF from, QPointF to, double strokeWidth);

    struct RectangleGeometry {
        QRectF rect;
        double cornerRadius = 0;
        bool operator==(const RectangleGeometry&) const = default;
    };
    // None when the rectangle's width or height is 0.5 or less.
    static std::optional<RectangleGeometry> rectangleGeometry(QPointF first, QPointF last, double strokeWidth);

    // The stroke through two or more points: quadratic curves to the midpoints between
    // points, with the points as control points, and a straight line to the last one.
    static QPainterPath freehandPath(const std::vector<QPointF>& points);

    // Draws the marks in order. The painter's user space is the frame in the units of
    // `size`, origin top-left.
    static void draw(const std::vector<ScreenAnnotation>& annotations, QPainter& painter, QSizeF size);

    // The area the marks may touch, margins included, rounded outwards and cut at the
    // frame (it may be empty when everything lies outside). None when no visible mark
    // has finite points.
    static std::optional<QRectF> bounds(const std::vector<ScreenAnnotation>& annotations, QSizeF size);

    // The marks rendered into an image of their bounds. None when there is nothing to
    // draw, or the bounds are less than 1 pixel wide or high.
    static std::optional<AnnotationOverlay> overlay(const std::vector<ScreenAnnotation>& annotations, QSize size);
};

}  // namespace brivel
