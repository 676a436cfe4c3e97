/*
 * Checks LayoutMath::frameLayout, which turns an edit state, a time and a frame size into the
 * video rectangle, corner radius, zoom and camera bubble of one frame, together with
 * LayoutMath::zoomOffset. The helpers build a camera layer and timed layout overrides with fixed
 * placements, and expectRect compares fractional rectangles field by field. The cases cover worked
 * 1080p numbers, zoom under a screen freeze, hidden and disabled cameras, clamping of column
 * widths, aspect ratios, sizes and positions, override transitions, and degenerate radii and frame
 * sizes.
 */
#include "Foundation/NumberFormat.h"
#include "RenderEngine/FrameLayout.h"

#include "EditFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brivel {
namespace {

// Position and size read as percentages. For an overlay on 1920x1080, size 20 gives a 216 px
// bubble (20 percent of 1080) centred at 85 percent, so its corner is at 1632 - 108 = 1524 and 918
// - 108 = 810.
CameraLayer cameraLayer(CameraLayout layout, CameraShape shape = CameraShape::circle) {
    CameraLayer layer;
    layer.layout = layout;
    layer.shape = shape;
    layer.x = 85;
    layer.y = 85;
    layer.size = 20;
    layer.columnWidth = 25;
    return layer;
}

CameraLayoutOverride layoutOverride(double start, double end, CameraLayout layout, double columnWidth = 25) {
    CameraLayoutOverride o;
    o.id = "override-";
    o.id += NumberFormat::shortest(start);
    o.range = {start, end};
    o.layout = layout;
    o.x = 20;
    o.y = 20;
    o.size = 30;
    o.aspectRatio = 1;
    o.columnWidth = columnWidth;
    return o;
}

// The presence check is an ASSERT so that a missing rectangle stops the helper before it is
// dereferenced.
void expectRect(const std::optional<Rect>& actual, Rect expected) {
    ASSERT_TRUE(actual.has_value());
    EXPECT_DOUBLE_EQ(actual->x, expected.x);
    EXPECT_DOUBLE_EQ(actual->y, expected.y);
    EXPECT_DOUBLE_EQ(actual->width, expected.width);
    EXPECT_DOUBLE_EQ(actual->height, expected.height);
}

TEST(FrameLayout, WorkedExamplesOnA1080pFrame) {
    EditState padded;
    padded.videoPadding = 20;
    padded.videoBorderRadius = 24;
    // Padding 20 gives a centred 1728x972 rectangle with 96 and 54 on each side, and the expected
    // radius of 38.88 is 0.04 of that 972 height.
    const FrameLayout plain = LayoutMath::frameLayout(1, padded, 1920, 1080);
    EXPECT_EQ(plain.videoRect, (Rect{96, 54, 1728, 972}));
    EXPECT_DOUBLE_EQ(plain.cornerRadius, 38.88);
    EXPECT_EQ(plain.zoomScale, 1);
    EXPECT_EQ(plain.zoomOffset, (Point{0, 0}));
    EXPECT_FALSE(plain.bubbleRect);
    EXPECT_FALSE(plain.bubbleShape);

    EditState right;
    right.cameraLayer = cameraLayer(CameraLayout::right);
    const FrameLayout r = LayoutMath::frameLayout(1, right, 1920, 1080);
    // The column takes 25 percent of 1920 less the 27 px gap: 0.25 x 1893 = 473.25. That leaves
    // 1419.75 for the video, whose 16:9 height of 798.609375 is centred at (1080 - 798.609375) /
    // 2. The bubble is rounded even though the layer asks for a circle.
    expectRect(r.videoRect, {0, 140.6953125, 1419.75, 798.609375});
    expectRect(r.bubbleRect, {1446.75, 140.6953125, 473.25, 798.609375});
    EXPECT_EQ(r.bubbleShape, CameraShape::rounded);

    EditState left;
    left.cameraLayer = cameraLayer(CameraLayout::left);
    const FrameLayout l = LayoutMath::frameLayout(1, left, 1920, 1080);
    expectRect(l.videoRect, {500.25, 140.6953125, 1419.75, 798.609375});
    expectRect(l.bubbleRect, {0, 140.6953125, 473.25, 798.609375});

    EditState overlay;
    overlay.cameraLayer = cameraLayer(CameraLayout::overlay);
    const FrameLayout o = LayoutMath::frameLayout(1, overlay, 1920, 1080);
    EXPECT_EQ(o.bubbleRect, (Rect{1524, 810, 216, 216}));
    EXPECT_EQ(o.bubbleShape, CameraShape::circle);

    // At scale 2 the offset runs from plus to minus half the padded size (864, 486) as the focus
    // goes from 0 to 100.
    EXPECT_EQ(LayoutMath::zoomOffset(2, 0, 0, {96, 54, 1728, 972}), (Point{864, 486}));
    EXPECT_EQ(LayoutMath::zoomOffset(2, 100, 100, {96, 54, 1728, 972}), (Point{-864, -486}));
    EXPECT_EQ(LayoutMath::zoomOffset(3, -50, 50, {0, 0, 100, 100}), (Point{100, 0}));  // clamped to the limit
}

TEST(FrameLayout, ZoomFollowsTheRegionAndTheHeldImageOfAFreeze) {
    EditState state;
    state.videoPadding = 20;
    state.zoomRegions = {test::zoomRegion(2, 4, 2, 0, 0)};
    const FrameLayout in = LayoutMath::frameLayout(3, state, 1920, 1080);
    EXPECT_EQ(in.zoomScale, 2);
    EXPECT_EQ(in.zoomOffset, (Point{864, 486}));
    EXPECT_EQ(LayoutMath::frameLayout(5, state, 1920, 1080).zoomScale, 1);

    // Frozen from 5 s: the held picture is of 5 - 1/30 s, outside the zoom; frozen from 3 s it is inside.
    state.screenFreezeRanges = std::vector<TimeRange>{{3.5, 8}};
    // At 6 s the screen holds the picture of 3.5 - 1/30 s, which is inside 2..4, so the zoom stays
    // at 2 even though 6 is past the region.
    EXPECT_EQ(LayoutMath::frameLayout(6, state, 1920, 1080).zoomScale, 2);
}

TEST(FrameLayout, CameraVisibilityColumnsAndClamps) {
    EditState state;
    CameraLayer layer = cameraLayer(CameraLayout::right);
    layer.hiddenRanges = {{2, 3}};
    state.cameraLayer = layer;
    const FrameLayout hidden = LayoutMath::frameLayout(2.5, state, 1920, 1080);
    EXPECT_DOUBLE_EQ(hidden.videoRect.width, 1419.75);  // keeps its narrower place
    EXPECT_FALSE(hidden.bubbleRect);
    EXPECT_FALSE(hidden.bubbleShape);

    state.cameraLayer->enabled = false;
    EXPECT_EQ(LayoutMath::frameLayout(1, state, 1920, 1080).videoRect, (Rect{0, 0, 1920, 1080}));
    EXPECT_FALSE(LayoutMath::frameLayout(1, state, 1920, 1080).bubbleRect);

    // Column widths are held between 20 and 45 percent.
    state.cameraLayer->enabled = true;
    state.cameraLayer->columnWidth = 10;
    // 10 is raised to the 20 percent floor and 60 is lowered to the 45 percent ceiling, each taken
    // of the 1893 px left after the gap.
    EXPECT_DOUBLE_EQ(LayoutMath::frameLayout(1, state, 1920, 1080).bubbleRect->width, 0.2 * (1920 - 27));
    state.cameraLayer->columnWidth = 60;
    EXPECT_DOUBLE_EQ(LayoutMath::frameLayout(1, state, 1920, 1080).bubbleRect->width, 0.45 * (1920 - 27));

    // Aspect ratios are held between 0.5 and 2; a circle ignores them; a corner position stays
    // inside, the column's gap (27) from the edges.
    CameraLayer bubble = cameraLayer(CameraLayout::overlay, CameraShape::rounded);
    bubble.aspectRatio = 3;
    bubble.x = 100;
    bubble.y = 100;
    state.cameraLayer = bubble;
    // Aspect 3 is held to 2, so the 216 px size becomes the width and the height is 108. A centre
    // at 100 percent is pushed back to 1920 - 27 - 216 = 1677 and 1080 - 27 - 108 = 945.
    EXPECT_EQ(LayoutMath::frameLayout(1, state, 1920, 1080).bubbleRect, (Rect{1677, 945, 216, 108}));
    state.cameraLayer->aspectRatio = 0.2;
    // Aspect 0.2 is raised to 0.5, which gives 108 wide by 216 high at 1920 - 27 - 108 = 1785 and
    // 1080 - 27 - 216 = 837.
    EXPECT_EQ(LayoutMath::frameLayout(1, state, 1920, 1080).bubbleRect, (Rect{1785, 837, 108, 216}));
    state.cameraLayer->shape = CameraShape::circle;
    EXPECT_EQ(LayoutMath::frameLayout(1, state, 1920, 1080).bubbleRect, (Rect{1677, 837, 216, 216}));

    // A size no editor writes (2^31 percent, infinity, NaN) is held to 5 ... 50 percent
    // before any rectangle is made from it; so are positions far off the frame.
    const struct {
        double size;
        double x;
        Rect expected;
    } sizes[] = {
        {2147483648.0, 50, {690, 270, 540, 540}},
        {std::numeric_limits<double>::infinity(), -1e300, {27, 270, 540, 540}},
        {std::numeric_limits<double>::quiet_NaN(), 50, {933, 513, 54, 54}},
    };
    // 2^31 is held to 540 px (50 percent) and centred at 960, 540, giving 690, 270. Infinity also
    // gives 540, and x = -1e300 is pushed to the 27 px inset. NaN falls to the 54 px floor,
    // centred at 933, 513.
    for (const auto& c : sizes) {
        SCOPED_TRACE(c.size);
        state.cameraLayer->size = c.size;
        state.cameraLayer->x = c.x;
        state.cameraLayer->y = 50;
        EXPECT_EQ(LayoutMath::frameLayout(1, state, 1920, 1080).bubbleRect, c.expected);
    }
}

TEST(FrameLayout, EnteringAnOverrideAnimatesLeavingItDoesNot) {
    EditState state;
    CameraLayer layer = cameraLayer(CameraLayout::overlay);
    layer.layoutOverrides = {layoutOverride(10, 20, CameraLayout::right)};
    state.cameraLayer = layer;
    const FrameLayout base = LayoutMath::frameLayout(9, state, 1920, 1080);
    const FrameLayout settled = LayoutMath::frameLayout(12, state, 1920, 1080);

    // Half way (smoothstep 0.5 at 0.175 s): the video is half way to its column place and the camera
    // is already the column.
    const FrameLayout half = LayoutMath::frameLayout(10.175, state, 1920, 1080);
    // The transition is over by 10.35 s. Half way, at 10.175 s, the video width is the mean of its
    // two ends, while the bubble is already the settled column.
    EXPECT_NEAR(half.videoRect.width, (base.videoRect.width + settled.videoRect.width) / 2, 1e-6);
    EXPECT_EQ(half.bubbleRect, settled.bubbleRect);
    // Just before: the interpolated overlay bubble, drawn rounded because the override is a column layout.
    const FrameLayout early = LayoutMath::frameLayout(10.1, state, 1920, 1080);
    EXPECT_EQ(early.bubbleShape, CameraShape::rounded);
    EXPECT_LT(early.bubbleRect->width, settled.bubbleRect->width);
    // From 10.35 s the frame equals the settled layout, and just past the range end it equals the
    // base with no transition back.
    EXPECT_EQ(LayoutMath::frameLayout(10.35, state, 1920, 1080), settled);
    EXPECT_EQ(LayoutMath::frameLayout(20.01, state, 1920, 1080), base);

    // Two left overrides: the second animates from the first's column, not from the base layout.
    layer.layoutOverrides = {layoutOverride(2, 4, CameraLayout::left, 20), layoutOverride(10, 12, CameraLayout::left, 40)};
    state.cameraLayer = layer;
    const FrameLayout mid = LayoutMath::frameLayout(10.175, state, 1920, 1080);
    // The two columns are 20 and 40 percent of 1893 px, and half way into the second override the
    // bubble sits at their mean.
    const double first = 0.2 * (1920 - 27), second = 0.4 * (1920 - 27);
    EXPECT_NEAR(mid.bubbleRect->width, (first + second) / 2, 1e-6);
}

TEST(FrameLayout, RadiusAndDegenerateSizes) {
    EditState state;
    state.videoBorderRadius = 100;
    // A radius of 100 is capped at 8 percent of the frame height, which is 86.4 px here.
    EXPECT_DOUBLE_EQ(LayoutMath::frameLayout(0, state, 1920, 1080).cornerRadius, 0.08 * 1080);
    state.videoBorderRadius = -3;
    EXPECT_EQ(LayoutMath::frameLayout(0, state, 1920, 1080).cornerRadius, 0);
    state.videoBorderRadius = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(LayoutMath::frameLayout(0, state, 1920, 1080).cornerRadius, 0);

    state.cameraLayer = cameraLayer(CameraLayout::left);
    // A zero-height frame with a column layout must still give finite values in every field
    // checked.
    const FrameLayout flat = LayoutMath::frameLayout(0, state, 640, 0);
    for (double v : {flat.videoRect.x, flat.videoRect.y, flat.videoRect.width, flat.videoRect.height, flat.cornerRadius})
        EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace brivel
