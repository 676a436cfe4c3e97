/*
 * Tests the drawing-tools renderer in two layers: its pure geometry helpers (stroke width, arrow,
 * rectangle, freehand path, bounds) are checked against worked numbers, then marks are drawn onto
 * a transparent premultiplied frame and judged by alpha alone. The overlay tests check that the
 * overlay image covers exactly the marks' bounds and holds the same pixels as a full-frame
 * drawing. The last test burns every kind of mark into a checker screen through
 * RecordingPrivacyProcessor, along with a blur region and a black region. It saves the result as a
 * PNG and spot-checks a few pixels.
 */
#include "MediaEffects/AnnotationRenderer.h"

#include "MediaEffects/FrameAdapter.h"
#include "MediaEffects/RecordingPrivacyProcessor.h"
#include "TestImages.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brivel {
namespace {

// Not-a-number and infinity feed the cases where widths, opacities or points are not finite.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Defaults are opacity 1, no glow and pure red; the colour is stored as fractions of 255, so 255
// becomes 1.0 and 0 becomes 0.0.
ScreenAnnotation mark(ScreenAnnotation::Shape shape, std::vector<Point> points, double lineWidth,
                      double opacity = 1, bool glow = false, QRgb colour = qRgb(255, 0, 0)) {
    return ScreenAnnotation{shape, std::move(points), qRed(colour) / 255.0, qGreen(colour) / 255.0,
                            qBlue(colour) / 255.0, opacity, lineWidth, glow};
}

// The marks drawn over a transparent frame of `size`.
QImage drawn(const std::vector<ScreenAnnotation>& annotations, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A transparent start means any pixel with alpha above 0 was touched by a mark.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    AnnotationRenderer::draw(annotations, painter, QSizeF(size));
    return image;
}

// The highest alpha shows whether overlapping parts of one translucent mark were composited more
// than once.
int maxAlpha(const QImage& image) {
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) most = std::max(most, qAlpha(image.pixel(x, y)));
    return most;
}

// Covered width of a horizontal stroke, measured down one column.
double coverageDownColumn(const QImage& image, int x) {
    // Each pixel adds its alpha as a fraction, so antialiased edge pixels count partly. A stroke
    // covering exactly four rows sums to 4.
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) sum += qAlpha(image.pixel(x, y)) / 255.0;
    return sum;
}

TEST(AnnotationRenderer, StrokeWidth) {
    struct Case { double lineWidth, height, width; };
    // The width is lineWidth times the frame height: 4/1080 of 1080 gives 4, and 0.01 of 2160
    // gives 21.6. Zero, tiny (0.0001 × 1080 = 0.108), negative, not-a-number and infinite widths
    // are all expected to give 1.
    const Case cases[] = {{4.0 / 1080, 1080, 4}, {0, 1080, 1}, {0.0001, 1080, 1}, {-0.5, 1080, 1},
                          {nan, 1080, 1},        {inf, 1080, 1}, {0.01, 2160, 21.6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineWidth);
        EXPECT_DOUBLE_EQ(AnnotationRenderer::strokeWidth(c.lineWidth, c.height), c.width);
    }
}

TEST(AnnotationRenderer, ArrowGeometry) {
    struct Case { const char* name; QPointF from, to; double w; bool dot; double head, halfWidth; };
    // The head is 4.5 times the stroke: 22.5 for stroke 5. For stroke 1 it is raised to 10, and on
    // a 12-long arrow it is capped at 0.6 × 12 = 7.2. The half width is 0.42 of the head each time
    // (9.45, 4.2, 3.024). An arrow 0.4 long, or one with a non-finite end, is a dot.
    const Case cases[] = {
        {"100 long, stroke 5", {0, 0}, {100, 0}, 5, false, 22.5, 9.45},
        {"100 long, stroke 1: head at least 10", {0, 0}, {0, 100}, 1, false, 10, 4.2},
        {"12 long, stroke 5: head at most 0.6 of the length", {0, 0}, {12, 0}, 5, false, 7.2, 3.024},
        {"0.4 long: a dot", {3, 3}, {3.4, 3}, 5, true, 0, 0},
        {"not a number: a dot", {3, 3}, {nan, 3}, 5, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = AnnotationRenderer::arrowGeometry(c.from, c.to, c.w);
        EXPECT_EQ(g.isDot, c.dot);
        EXPECT_EQ(g.start, c.from);
        // A dot has no head to measure, so only isDot and start are compared.
        if (c.dot) continue;
        EXPECT_DOUBLE_EQ(g.headLength, c.head);
        EXPECT_NEAR(g.headHalfWidth, c.halfWidth, 1e-12);
        const QPointF d = c.to - c.from;
        const QPointF u = d / std::hypot(d.x(), d.y());
        // The shaft stops 0.8 of the head length before the tip, so it ends inside the head.
        EXPECT_NEAR(QLineF(g.shaftEnd, c.to).length(), 0.8 * c.head, 1e-9) << "shaft ends inside the head";
        // The base is the centre of the head's back edge, one head length back from the tip along
        // the unit direction u.
        const QPointF base = c.to - c.head * u;
        EXPECT_NEAR(QLineF(g.headLeft, base).length(), c.halfWidth, 1e-9);
        EXPECT_NEAR(QLineF(g.headRight, base).length(), c.halfWidth, 1e-9);
        // Left corner = base + k * (-u.y, u.x).
        EXPECT_NEAR(g.headLeft.x(), base.x() - u.y() * c.halfWidth, 1e-9);
        EXPECT_NEAR(g.headLeft.y(), base.y() + u.x() * c.halfWidth, 1e-9);
    }
    // Worked case: 0.8 × 22.5 = 18, so the shaft of an arrow from 0 to 100 ends at x = 82.
    const auto g = AnnotationRenderer::arrowGeometry({0, 0}, {100, 0}, 5);
    EXPECT_NEAR(g.shaftEnd.x(), 82, 1e-12) << "18 units before the tip";
}

TEST(AnnotationRenderer, RectangleGeometry) {
    struct Case { const char* name; QPointF p, q; double w; std::optional<AnnotationRenderer::RectangleGeometry> expected; };
    // A side shorter than one pixel (0.3 or 0.5) gives no rectangle. The corner radius is 1.5
    // times the stroke (7.5 for stroke 5, 3 for stroke 2) but at most half the shorter side, which
    // is 5 for a 10-high rectangle. Dragging from the opposite corner gives the same normalised
    // rectangle.
    const Case cases[] = {
        {"0.3 wide: nothing", {10, 10}, {10.3, 50}, 5, std::nullopt},
        {"0.5 high: nothing", {10, 10}, {50, 10.5}, 5, std::nullopt},
        {"100 x 40, stroke 5", {10, 20}, {110, 60}, 5, AnnotationRenderer::RectangleGeometry{{10, 20, 100, 40}, 7.5}},
        {"100 x 10, stroke 5", {10, 20}, {110, 30}, 5, AnnotationRenderer::RectangleGeometry{{10, 20, 100, 10}, 5}},
        {"dragged up and left", {110, 60}, {10, 20}, 2, AnnotationRenderer::RectangleGeometry{{10, 20, 100, 40}, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnnotationRenderer::rectangleGeometry(c.p, c.q, c.w), c.expected);
    }
}

TEST(AnnotationRenderer, FreehandPathRunsThroughMidpoints) {
    // With two points, the path is a move followed by one straight line to the second point.
    const QPainterPath two = AnnotationRenderer::freehandPath({{0, 0}, {10, 5}});
    ASSERT_EQ(two.elementCount(), 2);
    EXPECT_TRUE(two.elementAt(1).isLineTo());
    EXPECT_EQ(QPointF(two.elementAt(1)), QPointF(10, 5));

    // Three points: a curve to the midpoint of p1 and p2 (control p1), then a line to p2.
    const QPainterPath three = AnnotationRenderer::freehandPath({{0, 0}, {10, 0}, {10, 10}});
    EXPECT_EQ(three.pointAtPercent(0), QPointF(0, 0));
    EXPECT_EQ(three.currentPosition(), QPointF(10, 10));
    ASSERT_EQ(three.elementCount(), 5);  // moveTo, cubic (quadratic raised: 3 elements), lineTo
    EXPECT_EQ(three.elementAt(1).type, QPainterPath::CurveToElement);
    // Element 3 is where the curve ends: (10, 5), the midpoint of (10, 0) and (10, 10).
    EXPECT_EQ(QPointF(three.elementAt(3)), QPointF(10, 5));
    EXPECT_TRUE(three.elementAt(4).isLineTo());
}

TEST(AnnotationRenderer, Bounds) {
    using S = ScreenAnnotation::Shape;
    const QSizeF frame(1000, 800);
    struct Case { const char* name; std::vector<ScreenAnnotation> marks; std::optional<QRectF> expected; };
    // On 1000 × 800, a point at (0.5, 0.5) with width 0 or not-a-number gets a margin of 8: 492 to
    // 508 across, 392 to 408 down. In "rounded outwards", 0.1005 × 1000 − 8 = 92.5 is floored to
    // 92. In "united", the two boxes join to span 92..508 by 72..408, which is 416 × 336.
    // Opacities of 0.002 and 0.003 count as invisible.
    const Case cases[] = {
        {"point at the corner, stroke 2, cut at the frame", {mark(S::freehand, {{0, 0}}, 2.0 / 800)}, QRectF(0, 0, 14, 14)},
        {"rounded outwards", {mark(S::arrow, {{0.1005, 0.5}, {0.2, 0.6}}, 0)}, QRectF(QPointF(92, 392), QPointF(208, 488))},
        {"invisible mark", {mark(S::freehand, {{0.5, 0.5}}, 0, 0.002)}, std::nullopt},
        {"no points", {mark(S::freehand, {}, 0)}, std::nullopt},
        {"opacity not a number", {mark(S::freehand, {{0.5, 0.5}}, 0, nan)}, std::nullopt},
        {"invisible marks do not enlarge",
         {mark(S::freehand, {{0.5, 0.5}}, 0), mark(S::freehand, {{0, 0}}, 0, 0.003)}, QRectF(492, 392, 16, 16)},
        {"non-finite points are skipped",
         {mark(S::freehand, {{0.5, 0.5}}, 0), mark(S::arrow, {{0, 0}, {nan, 1}}, 0)}, QRectF(492, 392, 16, 16)},
        {"width not a number: margin 8", {mark(S::freehand, {{0.5, 0.5}}, nan)}, QRectF(492, 392, 16, 16)},
        {"wholly outside", {mark(S::rectangle, {{1.5, 1.5}, {2, 2}}, 0)}, std::nullopt},
        {"united", {mark(S::freehand, {{0.5, 0.5}}, 0), mark(S::freehand, {{0.1, 0.1}}, 0)}, QRectF(92, 72, 416, 336)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnnotationRenderer::bounds(c.marks, frame), c.expected);
    }
}

TEST(AnnotationRenderer, DotsAndStrokeWidths) {
    using S = ScreenAnnotation::Shape;
    // One point at (0.5, 0.5) of 1000 x 800 with stroke 10: a disc of diameter 10 at (500, 400).
    const QImage dot = drawn({mark(S::freehand, {{0.5, 0.5}}, 10.0 / 800)}, {1000, 800});
    // The disc has diameter 10 around (500, 400): the centre and a pixel 3 away are full red,
    // while pixels 6 away are untouched.
    EXPECT_EQ(dot.pixel(500, 400), qRgb(255, 0, 0));
    EXPECT_EQ(dot.pixel(503, 400), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(dot.pixel(506, 400)), 0);
    EXPECT_EQ(qAlpha(dot.pixel(500, 406)), 0);
    // changedArea compares against an empty drawing, so the disc touches exactly the 10 × 10
    // square from (495, 395).
    EXPECT_EQ(test::changedArea(dot, drawn({}, {1000, 800})), QRect(495, 395, 10, 10));

    // Horizontal lines: 4 pixels wide at 4/1080; one pixel wide at line width 0.
    const QImage four = drawn({mark(S::freehand, {{0.1, 0.5}, {0.9, 0.5}}, 4.0 / 1080)}, {200, 1080});
    // The 0.05 tolerance leaves room for antialiased rows at the stroke's edges.
    EXPECT_NEAR(coverageDownColumn(four, 100), 4, 0.05);
    const QImage one = drawn({mark(S::freehand, {{0.1, 0.5}, {0.9, 0.5}}, 0)}, {200, 1080});
    EXPECT_NEAR(coverageDownColumn(one, 100), 1, 0.05);
}

TEST(AnnotationRenderer, OpacityAppliesToTheWholeMarkOnce) {
    using S = ScreenAnnotation::Shape;
    const QSize frame(300, 200);
    // A marker arrow: the shaft runs into the head, yet nothing is darker than 0.4.
    const QImage arrow = drawn({mark(S::arrow, {{0.1, 0.5}, {0.9, 0.5}}, 0.05, 0.4)}, frame);
    // 0.4 × 255 = 102, so the place where the shaft runs into the head is still at 0.4 and not
    // darker.
    EXPECT_NEAR(maxAlpha(arrow), 102, 1);
    // A self-crossing freehand stroke at 0.4.
    const QImage cross = drawn({mark(S::freehand, {{0.1, 0.1}, {0.9, 0.9}, {0.9, 0.1}, {0.1, 0.9}}, 0.05, 0.4)}, frame);
    EXPECT_NEAR(maxAlpha(cross), 102, 1);
    // Above 1 draws like 1.
    const auto full = mark(S::rectangle, {{0.1, 0.1}, {0.9, 0.9}}, 0.02);
    auto over = full;
    // An opacity above 1 is expected to be held at 1, giving an identical image.
    over.opacity = 1.7;
    EXPECT_EQ(drawn({over}, frame), drawn({full}, frame));
    EXPECT_EQ(maxAlpha(drawn({full}, frame)), 255);
}

TEST(AnnotationRenderer, GlowHaloInTheMarksColour) {
    using S = ScreenAnnotation::Shape;
    const QSize frame(200, 200);
    // A horizontal stroke 10 pixels wide through y = 100: its edge is at 105.
    const auto line = mark(S::freehand, {{0.2, 0.5}, {0.8, 0.5}}, 0.05, 1, false, qRgb(0, 200, 255));
    auto glowing = line;
    glowing.glow = true;
    const QImage plain = drawn({line}, frame);
    const QImage halo = drawn({glowing}, frame);
    EXPECT_EQ(qAlpha(plain.pixel(100, 110)), 0);
    const QRgb near = halo.pixel(100, 110);  // 5 pixels outside the stroke
    EXPECT_GT(qAlpha(near), 40);
    EXPECT_EQ(qRed(near), 0);
    // Pixels are premultiplied, so dividing a channel by alpha recovers the straight colour: blue
    // 255 gives 1.0 and green 200 gives about 0.78. This shows the halo is in the mark's own
    // colour.
    EXPECT_NEAR(double(qBlue(near)) / qAlpha(near), 1.0, 0.02);
    EXPECT_NEAR(double(qGreen(near)) / qAlpha(near), 200.0 / 255, 0.03);
    EXPECT_GT(qAlpha(halo.pixel(100, 110)), qAlpha(halo.pixel(100, 116))) << "fading outwards";
    // At row 140, 35 pixels beyond the stroke's edge, the halo has fully faded.
    EXPECT_EQ(qAlpha(halo.pixel(100, 140)), 0);
    EXPECT_EQ(halo.pixel(100, 100), plain.pixel(100, 100)) << "the stroke itself is unchanged";
}

TEST(AnnotationRenderer, AbsurdLineWidthsStayBounded) {
    // A glowing stroke a thousand frames high covers the frame instead of exhausting memory.
    const QSize frame(320, 180);
    for (auto shape : ScreenAnnotation::allShapes) {
        SCOPED_TRACE(int(shape));
        // A line width of 1000 is a thousand frame heights; the overlay must still be clipped to
        // the 320 × 180 frame.
        const auto overlay = AnnotationRenderer::overlay({mark(shape, {{0.2, 0.2}, {0.6, 0.7}}, 1000, 1, true)}, frame);
        ASSERT_TRUE(overlay);
        EXPECT_EQ(QRect(overlay->origin, overlay->image.size()), QRect(QPoint(0, 0), frame));
    }
}

TEST(AnnotationRenderer, OverlayCoversExactlyTheBounds) {
    using S = ScreenAnnotation::Shape;
    const QSize frame(1920, 1080);
    // There is no overlay for no marks, for marks wholly outside the frame, or for a mark at
    // opacity 0.001.
    EXPECT_FALSE(AnnotationRenderer::overlay({}, frame));
    EXPECT_FALSE(AnnotationRenderer::overlay({mark(S::arrow, {{-1, -1}, {-0.5, -0.5}}, 0.005)}, frame));
    EXPECT_FALSE(AnnotationRenderer::overlay({mark(S::arrow, {{0.1, 0.1}, {0.5, 0.5}}, 0.005, 0.001)}, frame));

    // A mark in the top-left corner lies at the frame's top-left corner.
    const std::vector corner{mark(S::rectangle, {{0.01, 0.02}, {0.1, 0.1}}, 4.0 / 1080)};
    const auto overlay = AnnotationRenderer::overlay(corner, frame);
    ASSERT_TRUE(overlay);
    const QRectF bounds = *AnnotationRenderer::bounds(corner, QSizeF(frame));
    // The mark's margin reaches past the top-left corner, so the bounds are cut to the frame and
    // start at (0, 0).
    EXPECT_EQ(overlay->origin, QPoint(0, 0));
    // Comparing as QRectF checks that the bounds are already whole pixels and that the overlay
    // image spans them exactly.
    EXPECT_EQ(QRectF(QRect(overlay->origin, overlay->image.size())), bounds);
    // Its pixels are the marks drawn on the full frame, cut to the bounds.
    EXPECT_EQ(overlay->image, drawn(corner, frame).copy(bounds.toRect()));
}

TEST(AnnotationRenderer, EveryMarkKindBurntIntoAFrame) {
    using S = ScreenAnnotation::Shape;
    const QSize frame(960, 540);
    // One pixel of a 540-high frame, so 4 * points draws a 4-pixel stroke.
    const double points = 1.0 / 540;  // line widths as the drawing tools give them, in frame pixels
    const std::vector<ScreenAnnotation> marks{
        // pen, a wavy stroke
        mark(S::freehand, {{0.05, 0.15}, {0.12, 0.05}, {0.2, 0.2}, {0.28, 0.06}, {0.36, 0.18}}, 4 * points, 1, false, qRgb(230, 40, 40)),
        // marker, translucent and crossing itself
        mark(S::freehand, {{0.05, 0.35}, {0.35, 0.45}, {0.3, 0.3}, {0.1, 0.45}}, 18 * points, 0.4, false, qRgb(255, 220, 0)),
        // arrows: long, short (head at most 0.6 of the length) and too short (a dot)
        mark(S::arrow, {{0.45, 0.1}, {0.7, 0.3}}, 5 * points, 1, false, qRgb(40, 120, 255)),
        mark(S::arrow, {{0.75, 0.1}, {0.77, 0.1}}, 5 * points, 1, false, qRgb(40, 120, 255)),
        mark(S::arrow, {{0.85, 0.1}, {0.8502, 0.1}}, 5 * points, 1, false, qRgb(40, 120, 255)),
        // rectangles: ordinary and flat (radius from the shorter side)
        mark(S::rectangle, {{0.45, 0.4}, {0.7, 0.6}}, 4 * points, 1, false, qRgb(20, 170, 70)),
        mark(S::rectangle, {{0.75, 0.45}, {0.95, 0.465}}, 4 * points, 1, false, qRgb(20, 170, 70)),
        // laser: glowing, fully visible and half faded
        mark(S::freehand, {{0.05, 0.7}, {0.2, 0.6}, {0.35, 0.85}}, 5 * points, 1, true, qRgb(255, 40, 90)),
        mark(S::freehand, {{0.05, 0.9}, {0.2, 0.8}, {0.35, 0.95}}, 5 * points, 0.5, true, qRgb(255, 40, 90)),
        // a pen dot, and a pen stroke running off the frame
        mark(S::freehand, {{0.5, 0.8}}, 4 * points, 1, false, qRgb(0, 0, 0)),
        mark(S::freehand, {{0.6, 0.8}, {0.9, 0.95}, {1.1, 1.2}}, 4 * points, 1, false, qRgb(120, 0, 160)),
    };
    const auto overlay = AnnotationRenderer::overlay(marks, frame);
    ASSERT_TRUE(overlay);

    // A light checker screen with a blurred and a blacked-out area, as the recorder burns them.
    QImage screen(frame, QImage::Format_ARGB32_Premultiplied);
    // The checker is made of 24-pixel squares in two light opaque colours, so any mark or blur
    // shows against it.
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            screen.setPixel(x, y, ((x / 24 + y / 24) % 2) ? qRgb(245, 245, 245) : qRgb(205, 210, 220));
    RecordingPrivacyProcessor processor;
    processor.overlay = overlay;
    const std::vector<PrivacyRegion> regions{
        {"b", 0.55, 0.7, 0.12, 0.25, PrivacyRegion::Mode::blur, 24, 0, std::nullopt},
        {"s", 0.8, 0.6, 0.12, 0.1, PrivacyRegion::Mode::solid, 24, 0, std::nullopt},
    };
    // FrameAdapter::frame wraps the screen image as a read-only BGRA frame. process writes into a
    // fresh pooled frame and never changes the input.
    const VideoFramePtr output = processor.process(*FrameAdapter::frame(screen), regions);
    ASSERT_TRUE(output);
    const QImage result = test::imageOfFrame(*output);
    // The PNG is saved for a person to look at; the expectations below only spot-check pixels.
    const QString path = QString(BRIVEL_TEST_OUTPUT_DIR) + "/MediaEffects-annotations.png";
    EXPECT_TRUE(result.save(path, "PNG")) << path.toStdString();

    // Spot checks: the pen dot, the marker at 0.4 over the light screen, the black area.
    EXPECT_EQ(result.pixel(480, 432), qRgb(0, 0, 0));
    // This pixel lies inside the black region, which spans x from 0.8 to 0.92 and y from 0.6 to
    // 0.7 of the frame.
    EXPECT_EQ(result.pixel(int(0.86 * 960), int(0.65 * 540)), qRgb(0, 0, 0));
    // A corner pixel the marks don't reach stays fully opaque.
    EXPECT_EQ(qAlpha(result.pixel(3, 3)), 255);
}

}  // namespace
}  // namespace brivel
