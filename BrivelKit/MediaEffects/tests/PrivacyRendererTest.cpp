/*
 * Tests PrivacyRenderer's pure functions. It checks how a region in fractions of the frame becomes
 * a pixel rectangle, how the blur radius is derived, how solid and blur regions are drawn, the
 * time window of each region, and the lead-in of a composition. The region, blur and solid helpers
 * all build regions named "R". Blur regions are given strength 24 unless a test says otherwise.
 */
#include "MediaEffects/PrivacyRenderer.h"

#include "TestImages.h"

#include <gtest/gtest.h>

#include <limits>

namespace brivel {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// With no end given, a region has no end time.
PrivacyRegion region(double x, double y, double width, double height, PrivacyRegion::Mode mode,
                     double strength = 24, double start = 0, std::optional<double> end = std::nullopt) {
    return PrivacyRegion{"R", x, y, width, height, mode, strength, start, end};
}

PrivacyRegion blur(double x, double y, double width, double height, double strength = 24) {
    return region(x, y, width, height, PrivacyRegion::Mode::blur, strength);
}

PrivacyRegion solid(double x, double y, double width, double height) {
    return region(x, y, width, height, PrivacyRegion::Mode::solid);
}

TEST(PrivacyRenderer, PixelRectangles) {
    struct Case { const char* name; QSize frame; PrivacyRegion region; std::optional<QRect> expected; };
    // Edges are rounded outwards before clipping. In "rounded outwards", x runs 10.5…20.5 and
    // becomes columns 10–20, and y runs 5.5…15.5 and becomes rows 5–15. In "cut at the frame's
    // edge", y runs −25…5 and becomes rows 0–4.
    const Case cases[] = {
        {"right half of the top quarter", {1920, 1080}, solid(0.5, 0, 0.5, 0.25), QRect(960, 0, 960, 270)},
        {"rounded outwards", {100, 50}, solid(0.105, 0.11, 0.1, 0.2), QRect(QPoint(10, 5), QPoint(20, 15))},
        {"cut at the frame's edge", {100, 50}, solid(0.9, -0.5, 0.5, 0.6), QRect(QPoint(90, 0), QPoint(99, 4))},
        {"whole frame and beyond", {100, 50}, solid(-1, -1, 3, 3), QRect(0, 0, 100, 50)},
        {"wholly outside", {100, 50}, solid(1.2, 0, 0.3, 1), std::nullopt},
        {"touching the right edge only", {100, 50}, solid(1, 0, 0.3, 1), std::nullopt},
        {"zero width", {100, 50}, solid(0.1, 0.1, 0, 0.5), std::nullopt},
        {"negative height", {100, 50}, solid(0.1, 0.1, 0.5, -0.1), std::nullopt},
        {"x not a number", {100, 50}, solid(nan, 0.1, 0.5, 0.5), std::nullopt},
        {"y infinite", {100, 50}, solid(0.1, -inf, 0.5, 0.5), std::nullopt},
        {"height infinite", {100, 50}, solid(0.1, 0.1, 0.5, inf), std::nullopt},
        {"enormous but finite", {100, 50}, solid(-1e300, -1e300, 1e301, 1e301), QRect(0, 0, 100, 50)},
        {"far away", {100, 50}, solid(1e300, 0, 1, 1), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrivacyRenderer::pixelRect(c.region, c.frame), c.expected);
    }
}

TEST(PrivacyRenderer, BlurRadiusFollowsClampedStrengthAndFrameHeight) {
    struct Case { double strength; int height; double radius; };
    // The radius is the clamped strength times height/1080: 24 becomes 48 at 2160 and 12 at 540.
    // Strength is clamped to 4…80. A non-finite strength, including −inf, falls back to 24 instead
    // of being clamped.
    const Case cases[] = {
        {24, 1080, 24}, {24, 2160, 48}, {24, 540, 12}, {2, 1080, 4}, {-5, 1080, 4},
        {100, 1080, 80}, {500, 1080, 80}, {nan, 1080, 24}, {inf, 1080, 24}, {-inf, 1080, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strength);
        EXPECT_DOUBLE_EQ(PrivacyRenderer::blurRadius(c.strength, c.height), c.radius);
    }
}

TEST(PrivacyRenderer, SolidRegionIsBlackExactlyInsideItsRoundedRectangle) {
    const QImage frame = test::texturedImage(100, 50);
    const QImage out = PrivacyRenderer::image(frame, {solid(0.105, 0.11, 0.1, 0.2)}, 0);
    const QRect black(QPoint(10, 5), QPoint(20, 15));
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            ASSERT_EQ(out.pixel(x, y), black.contains(x, y) ? qRgba(0, 0, 0, 255) : frame.pixel(x, y)) << x << "," << y;
}

TEST(PrivacyRenderer, BlurChangesOnlyItsRectangle) {
    const QImage frame = test::texturedImage(120, 270);
    const PrivacyRegion r = blur(0.25, 0.2, 0.5, 0.3);
    const QImage out = PrivacyRenderer::image(frame, {r}, 0);
    const QRect rect = *PrivacyRenderer::pixelRect(r, frame.size());
    // The bounding box of the changed pixels must be exactly the region's rectangle.
    EXPECT_EQ(test::changedArea(frame, out), rect);
    // A blurred texture is much smoother than the input.
    int inputSteps = 0, outputSteps = 0;
    // Row 100 lies inside the rectangle, which spans rows 54–134. The test compares the total of
    // neighbour steps along that row before and after the blur.
    for (int x = rect.left() + 1; x <= rect.right(); ++x) {
        inputSteps += std::abs(qRed(frame.pixel(x, 100)) - qRed(frame.pixel(x - 1, 100)));
        outputSteps += std::abs(qRed(out.pixel(x, 100)) - qRed(out.pixel(x - 1, 100)));
    }
    EXPECT_LT(outputSteps * 10, inputSteps);
    // The renderer must not modify the picture passed in.
    EXPECT_EQ(frame, test::texturedImage(120, 270)) << "the input is never changed";
}

TEST(PrivacyRenderer, BlurAtTheFrameEdgeDoesNotDarken) {
    // Whole frame and a corner: with the edge pixels repeated, a flat frame stays flat.
    const QImage flat = test::solidImage(64, 108, qRgb(230, 180, 40));
    // At 108 pixels high, strength 80 gives radius 8. The third region extends past the top-left
    // corner and is clipped there.
    for (const PrivacyRegion& r : {blur(0, 0, 1, 1, 80), blur(0.7, 0.8, 0.3, 0.2, 80), blur(-0.5, -0.5, 0.7, 0.6, 80)})
        EXPECT_EQ(PrivacyRenderer::image(flat, {r}, 0), flat);
}

TEST(PrivacyRenderer, OverlappingBlursEachBlurTheInput) {
    const QImage frame = test::texturedImage(120, 270);
    const PrivacyRegion first = blur(0.1, 0.1, 0.5, 0.4);
    const PrivacyRegion second = blur(0.4, 0.3, 0.5, 0.4, 60);
    const QImage both = PrivacyRenderer::image(frame, {first, second}, 0);
    const QImage onlyFirst = PrivacyRenderer::image(frame, {first}, 0);
    const QImage onlySecond = PrivacyRenderer::image(frame, {second}, 0);
    const QRect firstRect = *PrivacyRenderer::pixelRect(first, frame.size());
    const QRect secondRect = *PrivacyRenderer::pixelRect(second, frame.size());
    ASSERT_TRUE(firstRect.intersects(secondRect));
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            // The later region covers the earlier one where they overlap, and is not blurred twice.
            const QImage& expected = secondRect.contains(x, y) ? onlySecond : firstRect.contains(x, y) ? onlyFirst : frame;
            ASSERT_EQ(both.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
        }
}

TEST(PrivacyRenderer, SolidIsPaintedOverBlurWhateverTheOrder) {
    const QImage frame = test::texturedImage(80, 60);
    const PrivacyRegion black = solid(0.2, 0.2, 0.4, 0.4);
    // The solid region comes before the blur in the list but must still end up black.
    const QImage out = PrivacyRenderer::image(frame, {black, blur(0.1, 0.1, 0.8, 0.8)}, 0);
    const QRect rect = *PrivacyRenderer::pixelRect(black, frame.size());
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) ASSERT_EQ(out.pixel(x, y), qRgba(0, 0, 0, 255));
}

TEST(PrivacyRenderer, StrengthIsClampedBeforeBlurring) {
    // 270 pixels high: radius = strength / 4.
    const QImage frame = test::texturedImage(120, 270, 7);
    const auto blurredWith = [&](double strength) { return PrivacyRenderer::image(frame, {blur(0.2, 0.2, 0.6, 0.6, strength)}, 0); };
    // At height 270, strength 24 gives radius 6, the clamp 4 gives 1, and 80 gives 20. NaN behaves
    // like 24, and 2 and 500 are clamped.
    EXPECT_EQ(blurredWith(nan), blurredWith(24));
    EXPECT_EQ(blurredWith(2), blurredWith(4));
    EXPECT_EQ(blurredWith(500), blurredWith(80));
    EXPECT_NE(blurredWith(24), blurredWith(4));
    EXPECT_NE(blurredWith(24), blurredWith(80));
    // Even the smallest radius, 1, must change the texture.
    EXPECT_NE(blurredWith(4), frame);
}

TEST(PrivacyRenderer, RegionsApplyFromStartUntilBeforeEnd) {
    const QImage frame = test::texturedImage(40, 30);
    const PrivacyRegion timed = region(0.1, 0.1, 0.5, 0.5, PrivacyRegion::Mode::solid, 24, 2, 5);
    PrivacyRegion open = timed;
    open.end.reset();
    struct Case { const PrivacyRegion* region; double t; bool applied; };
    // The time window is half-open: the region applies from start and stops being applied at end.
    const Case cases[] = {
        {&timed, 1.999, false}, {&timed, 2, true}, {&timed, 4.999, true}, {&timed, 5, false},
        {&open, 1.999, false}, {&open, 2, true}, {&open, 1e9, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        // A region counts as applied when the output differs from the input; a solid region over
        // this texture always changes it.
        EXPECT_EQ(PrivacyRenderer::image(frame, {*c.region}, c.t) != frame, c.applied);
    }
    // With no regions, the picture comes back unchanged.
    EXPECT_EQ(PrivacyRenderer::image(frame, {}, 0), frame);
}

TEST(PrivacyRenderer, CompositionShiftsByTheLeadIn) {
    // With no regions, no composition is made.
    EXPECT_FALSE(PrivacyRenderer::composition({}, 0.5));
    const QImage frame = test::texturedImage(40, 30);
    const auto composition =
        PrivacyRenderer::composition({region(0, 0, 0.5, 0.5, PrivacyRegion::Mode::solid, 24, 2)}, 0.5);
    ASSERT_TRUE(composition);
    // With a lead-in of 0.5, a region starting at 2 shows from time 2.5, not from time 2.
    EXPECT_EQ(composition->apply(frame, 2.49), frame);
    EXPECT_NE(composition->apply(frame, 2.5), frame);
}

}  // namespace
}  // namespace brivel
