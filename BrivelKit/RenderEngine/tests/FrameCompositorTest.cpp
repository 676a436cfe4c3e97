// Pixel probes on composed frames: canvas, padding and corners, zoom, bubbles, cursor, privacy.
#include "RenderEngine/FrameCompositor.h"

#include "MediaEffects/FrameAdapter.h"
#include "RenderEngine/BackgroundSpec.h"
#include "RenderEngine/CameraEffectCompositor.h"
#include "EditFixtures.h"
#include "TestMedia.h"

#include "EditModel/ProjectLimits.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace brivel {
namespace {

constexpr int W = 640, H = 360;
const QColor blue(0, 0, 255), red(255, 0, 0), green(0, 255, 0), yellow(255, 255, 0), cyan(0, 255, 255),
    magenta(255, 0, 255);

QImage solid(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// A picture in four quadrants: red, green / yellow, cyan (top-left, top-right / bottom-left, bottom-right).
QImage quadrants(int w, int h) {
    QImage image = solid(w, h, red);
    QPainter p(&image);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, yellow);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, cyan);
    return image;
}

using test::near;

class Compositor : public ::testing::Test {
protected:
    QImage compose(const EditState& state, const QImage* screen, const QImage* camera = nullptr, double t = 1,
                   bool fill = false) {
        const FrameLayout layout = LayoutMath::frameLayout(t, state, W, H);
        VideoFramePtr screenFrame = screen ? FrameAdapter::frame(*screen) : nullptr;
        VideoFramePtr cameraFrame = camera ? FrameAdapter::frame(*camera) : nullptr;
        const std::vector<PrivacyRegion> regions = state.privacyRegions.value_or(std::vector<PrivacyRegion>{});
        return compositor.compose(background, screenFrame.get(), regions, t, cameraFrame.get(), nullptr, nullptr, layout,
                                  fill, W, H);
    }
    CanvasBackground background = BackgroundImageLive::makeImage(BackgroundSpec::solid({0, 0, 1, 1}), W, H);
    FrameCompositor compositor;
};

TEST_F(Compositor, FullSizePictureCoversTheCanvasAndSmallerOnesAreFitted) {
    const QImage screen = quadrants(W, H);
    const QImage frame = compose(EditState{}, &screen);
    EXPECT_TRUE(near(frame.pixelColor(5, 5), red));
    EXPECT_TRUE(near(frame.pixelColor(W - 5, H - 5), cyan));

    // A 4:3 picture in a 16:9 frame is fitted and centred over the canvas.
    const QImage narrow = quadrants(480, 360);
    const QImage fitted = compose(EditState{}, &narrow);
    EXPECT_TRUE(near(fitted.pixelColor(40, 180), blue));
    EXPECT_TRUE(near(fitted.pixelColor(85, 5), red));
    EXPECT_TRUE(near(fitted.pixelColor(W - 85, H - 5), cyan));
    // Filled instead (a camera-only recording): no canvas shows, the overflow is cut.
    const QImage filled = compose(EditState{}, &narrow, nullptr, 1, true);
    EXPECT_TRUE(near(filled.pixelColor(2, 40), red));
    EXPECT_TRUE(near(filled.pixelColor(2, 320), yellow));

    // No screen picture: the canvas alone.
    EXPECT_TRUE(near(compose(EditState{}, nullptr).pixelColor(W / 2, H / 2), blue));
}

TEST_F(Compositor, CameraOnlyPictureIsDenoisedAndSharpenedAndAScreenIsNot) {
    // Left: grey 128 with grain of up to 3 levels per colour. Right: a clean step
    // from 60 to 190 at x = 480.
    QImage picture = solid(W, H, QColor(128, 128, 128));
    std::uint32_t seed = 12345;
    const auto grain = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 24) % 7) - 3;
    };
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            if (x < 320)
                picture.setPixel(x, y, qRgb(128 + grain(), 128 + grain(), 128 + grain()));
            else
                picture.setPixel(x, y, x < 480 ? qRgb(60, 60, 60) : qRgb(190, 190, 190));
        }
    // Spread of the green channel over the grainy part, and its mean.
    const auto spread = [](const QImage& image) {
        double sum = 0, squares = 0;
        int n = 0;
        for (int y = 20; y < H - 20; ++y)
            for (int x = 20; x < 300; ++x) {
                const double v = qGreen(image.pixel(x, y));
                sum += v;
                squares += v * v;
                ++n;
            }
        const double mean = sum / n;
        return std::pair{mean, std::sqrt(squares / n - mean * mean)};
    };
    const auto [inputMean, inputSpread] = spread(picture);
    ASSERT_GT(inputSpread, 1.5);

    const QImage camera = compose(EditState{}, &picture, nullptr, 1, true);
    const auto [mean, cleanSpread] = spread(camera);
    EXPECT_LT(cleanSpread, inputSpread * 0.5) << "grain is smoothed";
    EXPECT_NEAR(mean, inputMean, 1.0);
    EXPECT_GT(qGreen(camera.pixel(480, 180)), 198) << "the bright side of the edge is lifted";
    EXPECT_LT(qGreen(camera.pixel(479, 180)), 52) << "the dark side of the edge is lowered";
    EXPECT_NEAR(qGreen(camera.pixel(560, 180)), 190, 1) << "flat areas keep their level";
    EXPECT_NEAR(qGreen(camera.pixel(400, 180)), 60, 1);
    EXPECT_EQ(qAlpha(camera.pixel(480, 180)), 255);

    // The same picture as a screen recording is drawn as it is.
    const QImage screen = compose(EditState{}, &picture);
    EXPECT_NEAR(spread(screen).second, inputSpread, 0.05);
    EXPECT_EQ(qGreen(screen.pixel(480, 180)), 190);
    EXPECT_EQ(qGreen(screen.pixel(479, 180)), 60);
}

TEST_F(Compositor, PaddingAndRoundedCornersShowTheCanvasAndReuseTheirMask) {
    EditState state;
    state.videoPadding = 20;       // inset 18: the video is (32, 18, 576, 324)
    state.videoBorderRadius = 48;  // radius 0.08 x 324 = 25.92
    const QImage screen = solid(W, H, red);
    const QImage frame = compose(state, &screen);
    EXPECT_TRUE(near(frame.pixelColor(10, 10), blue));      // padding
    EXPECT_TRUE(near(frame.pixelColor(33, 19), blue));      // cut corner
    EXPECT_TRUE(near(frame.pixelColor(606, 340), blue));    // cut corner, bottom right
    EXPECT_TRUE(near(frame.pixelColor(32 + 26, 18 + 26), red));
    EXPECT_TRUE(near(frame.pixelColor(33, 180), red));      // straight edge, inside
    EXPECT_TRUE(near(frame.pixelColor(320, 19), red));
    EXPECT_TRUE(near(frame.pixelColor(320, 180), red));
    EXPECT_TRUE(near(frame.pixelColor(31, 180), blue));     // just outside the edge
    const int masks = compositor.masks().drawnMasks();
    compose(state, &screen);
    EXPECT_EQ(compositor.masks().drawnMasks(), masks);  // same layout: no new mask
}

TEST_F(Compositor, ZoomShowsTheFocusedPartOfThePicture) {
    EditState state;
    state.zoomRegions = {test::zoomRegion(0, 10, 2, 0, 0)};
    const QImage screen = quadrants(W, H);
    const QImage topLeft = compose(state, &screen);
    for (QPoint p : {QPoint(3, 3), QPoint(W - 3, 3), QPoint(3, H - 3), QPoint(W - 3, H - 3), QPoint(W / 2, H / 2)})
        EXPECT_TRUE(near(topLeft.pixelColor(p), red)) << p.x() << "," << p.y();

    state.zoomRegions[0].x = 100;
    state.zoomRegions[0].y = 100;
    const QImage bottomRight = compose(state, &screen);
    EXPECT_TRUE(near(bottomRight.pixelColor(3, 3), cyan));
    EXPECT_TRUE(near(bottomRight.pixelColor(W - 3, H - 3), cyan));

    // Centred 2x zoom: the four quadrants meet at the centre, each twice as large.
    state.zoomRegions[0].x = 50;
    state.zoomRegions[0].y = 50;
    const QImage centred = compose(state, &screen);
    EXPECT_TRUE(near(centred.pixelColor(W / 2 - 20, H / 2 - 20), red));
    EXPECT_TRUE(near(centred.pixelColor(W / 2 + 20, H / 2 + 20), cyan));
    EXPECT_TRUE(near(centred.pixelColor(W / 2 - 20, H / 2 + 20), yellow));
}

TEST_F(Compositor, CameraBubbleTakesItsShape) {
    const QImage screen = solid(W, H, red);
    const QImage camera = solid(320, 240, green);
    struct Case { CameraShape shape; bool cornerShowsCamera; bool insideCornerShowsCamera; };
    // Bubble 90 x 90 (size 25 of 360) centred at (320, 180): (275, 135) ... (365, 225).
    const Case cases[] = {{CameraShape::circle, false, false},
                          {CameraShape::rounded, false, true},
                          {CameraShape::square, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.shape));
        EditState state;
        CameraLayer layer;
        layer.shape = c.shape;
        layer.x = 50;
        layer.y = 50;
        layer.size = 25;
        state.cameraLayer = layer;
        const QImage frame = compose(state, &screen, &camera);
        EXPECT_TRUE(near(frame.pixelColor(320, 180), green));
        EXPECT_TRUE(near(frame.pixelColor(276, 136), c.cornerShowsCamera ? green : red));
        // 12 px in from the corner: inside a rounded corner of 18, outside the circle.
        EXPECT_TRUE(near(frame.pixelColor(275 + 12, 135 + 12), c.insideCornerShowsCamera ? green : red));
        EXPECT_TRUE(near(frame.pixelColor(240, 180), red));
        // A camera picture without a bubble, or a bubble without a picture, draws nothing.
        state.cameraLayer->enabled = false;
        EXPECT_TRUE(near(compose(state, &screen, &camera).pixelColor(320, 180), red));
        state.cameraLayer->enabled = true;
        EXPECT_TRUE(near(compose(state, &screen, nullptr).pixelColor(320, 180), red));
    }
}

// A large bubble in a corner stays whole inside the canvas, a little way from its edges: its round
// outline shows all round instead of meeting the frame's edge, where it looked cut flat.
TEST_F(Compositor, ALargeBubbleInACornerStaysRoundInsideTheCanvas) {
    const QImage screen = solid(W, H, red);
    const QImage camera = solid(320, 240, green);
    struct Corner { double x, y; };
    for (const Corner corner : {Corner{15, 15}, Corner{85, 15}, Corner{15, 85}, Corner{85, 85}, Corner{0, 0}}) {
        SCOPED_TRACE(testing::Message() << corner.x << ", " << corner.y);
        EditState state;
        CameraLayer layer;
        layer.shape = CameraShape::circle;
        layer.x = corner.x;
        layer.y = corner.y;
        layer.size = 32;
        state.cameraLayer = layer;
        const QImage frame = compose(state, &screen, &camera);
        const double diameter = 0.32 * std::min(W, H);
        // Each row's run of camera pixels, and where the bubble lies.
        std::vector<int> runs;
        int top = H, bottom = -1, left = W, right = -1;
        for (int y = 0; y < H; ++y) {
            int run = 0;
            for (int x = 0; x < W; ++x) {
                if (!near(frame.pixelColor(x, y), green)) continue;
                ++run;
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
            if (run > 0) runs.push_back(run);
        }
        ASSERT_FALSE(runs.empty());
        EXPECT_NEAR(static_cast<double>(runs.size()), diameter, 3) << "the whole height shows";
        EXPECT_LT(runs.front(), diameter * 0.35) << "the top is round";
        EXPECT_LT(runs.back(), diameter * 0.35) << "the bottom is round";
        const int margin = static_cast<int>(0.02 * std::min(W, H));
        EXPECT_GE(top, margin);
        EXPECT_GE(left, margin);
        EXPECT_LT(bottom, H - margin);
        EXPECT_LT(right, W - margin);
    }
}

TEST_F(Compositor, BackgroundEffectFillsOutsideThePersonMaskInsideTheBubble) {
    const QImage screen = solid(W, H, red);
    const QImage camera = solid(320, 240, green);
    // The person is the left half of the camera picture.
    QImage mask(320, 240, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter(&mask).fillRect(0, 0, 160, 240, Qt::white);
    EditState state;
    CameraLayer layer;
    layer.shape = CameraShape::square;
    layer.x = 50;
    layer.y = 50;
    layer.size = 25;  // 90 x 90 at (275, 135); the 4:3 picture is cropped at its sides
    layer.background = CameraBackgroundEffect::color("#ff0");
    state.cameraLayer = layer;
    const FrameLayout layout = LayoutMath::frameLayout(1, state, W, H);
    VideoFramePtr screenFrame = FrameAdapter::frame(screen);
    VideoFramePtr cameraFrame = FrameAdapter::frame(camera);
    const auto compose = [&](const CameraBackgroundEffect* effect, const QImage* personMask) {
        return compositor.compose(background, screenFrame.get(), {}, 1, cameraFrame.get(), effect, personMask, layout,
                                  false, W, H);
    };
    const QImage masked = compose(&*layer.background, &mask);
    EXPECT_TRUE(near(masked.pixelColor(290, 180), green));
    EXPECT_TRUE(near(masked.pixelColor(350, 180), yellow));
    EXPECT_TRUE(near(masked.pixelColor(260, 180), red));
    // No mask (segmentation failed or none made) or no effect: the picture as recorded.
    for (const QImage& frame : {compose(&*layer.background, nullptr), compose(nullptr, &mask)}) {
        EXPECT_TRUE(near(frame.pixelColor(290, 180), green));
        EXPECT_TRUE(near(frame.pixelColor(350, 180), green));
    }
}

TEST_F(Compositor, BubbleWithAnEffectLooksLikeTheEffectOnTheWholePictureCutToTheBubble) {
    // A wide picture with stripes (which a blur smears) and a soft person to its left of centre.
    QImage camera(640, 360, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < camera.height(); ++y)
        for (int x = 0; x < camera.width(); ++x)
            camera.setPixel(x, y, (x / 16) % 2 ? qRgb(230, 40 + y / 3, 30) : qRgb(20, 60, 200 - y / 3));
    QImage mask(640, 360, QImage::Format_Grayscale8);
    mask.fill(0);
    {
        QImage soft(640, 360, QImage::Format_ARGB32_Premultiplied);
        soft.fill(Qt::black);
        QPainter painter(&soft);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(210, 60, 150, 300));
        painter.end();
        mask = soft.convertToFormat(QImage::Format_Grayscale8);
    }
    const QImage screen = solid(W, H, red);
    EditState state;
    CameraLayer layer;
    layer.shape = CameraShape::circle;
    layer.x = 50;
    layer.y = 50;
    layer.size = 80;  // a circle 288 pixels across at (176, 36), the picture at 0.8
    state.cameraLayer = layer;
    const FrameLayout layout = LayoutMath::frameLayout(1, state, W, H);
    VideoFramePtr screenFrame = FrameAdapter::frame(screen);
    for (const CameraBackgroundEffect& effect :
         {CameraBackgroundEffect::blur(0.7), CameraBackgroundEffect::blur(0.3), CameraBackgroundEffect::color("#0f0")}) {
        SCOPED_TRACE(effect.toJson().dump());
        VideoFramePtr cameraFrame = FrameAdapter::frame(camera);
        const QImage composed = compositor.compose(background, screenFrame.get(), {}, 1, cameraFrame.get(), &effect,
                                                   &mask, layout, false, W, H);
        // The effect over the whole picture at its own size, then cut to the bubble.
        VideoFramePtr effected = FrameAdapter::frame(CameraEffectCompositor::apply(effect, camera, &mask));
        FrameCompositor plain;
        const QImage expected = plain.compose(background, screenFrame.get(), {}, 1, effected.get(), nullptr, nullptr,
                                              layout, false, W, H);
        double sum = 0;
        int count = 0, off = 0;
        for (int y = 40; y < 320; ++y)
            for (int x = 180; x < 460; ++x) {
                if (std::hypot(x + 0.5 - 320, y + 0.5 - 180) > 140) continue;  // inside the circle
                const QRgb a = composed.pixel(x, y), b = expected.pixel(x, y);
                for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                    sum += std::abs(d);
                    off += std::abs(d) > 20;
                    ++count;
                }
            }
        // Only where the stripes cross the person's soft edge do the two orders of scaling
        // and mixing part noticeably, by a pixel.
        EXPECT_LT(sum / count, 1.5);
        EXPECT_LT(double(off) / count, 0.01);
        // At the bubble's left edge the blur still reaches the picture beyond the bubble.
        double edge = 0;
        for (int y = 170; y < 190; ++y)
            for (int x = 180; x < 196; ++x) {
                const QRgb a = composed.pixel(x, y), b = expected.pixel(x, y);
                edge += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            }
        EXPECT_LT(edge / (20 * 16 * 3), 3.0);
    }
}

TEST_F(Compositor, CursorArrowAndRipplesLandWhereTheZoomedScreenShowsThem) {
    const QImage screen = solid(W, H, red);
    EditState state;
    const auto arrow = CursorOverlayRenderer::makeArrowAsset(48);
    FrameLayout layout = LayoutMath::frameLayout(1, state, W, H);
    QImage frame = compose(state, &screen);
    compositor.drawCursor(frame, arrow, {0.5, 0.5}, {{0.25, 0.5, 20, 0.5}}, true, layout);
    // The arrow's tip sits on the centre: white body just below and right of it.
    EXPECT_TRUE(near(frame.pixelColor(W / 2 + 4, H / 2 + 14), Qt::white, 40));
    EXPECT_TRUE(near(frame.pixelColor(W / 2 - 6, H / 2 - 6), red));
    // The ripple at a quarter of the width: accent colour at half alpha over red.
    const QColor ripple = frame.pixelColor(W / 4 + 10, H / 2);
    EXPECT_TRUE(near(ripple, QColor(250, 32, 47), 8));
    EXPECT_TRUE(near(frame.pixelColor(W / 4 + 30, H / 2), red));

    // Without highlights asked for, no ripple; a ripple of radius or alpha 0 draws nothing.
    QImage plain = compose(state, &screen);
    compositor.drawCursor(plain, arrow, {0.5, 0.5}, {{0.25, 0.5, 20, 0.5}}, false, layout);
    EXPECT_TRUE(near(plain.pixelColor(W / 4 + 10, H / 2), red));
    QImage faint = compose(state, &screen);
    compositor.drawCursor(faint, arrow, {0.5, 0.5}, {{0.25, 0.5, 0, 0.5}, {0.25, 0.5, 20, 0}}, true, layout);
    EXPECT_TRUE(near(faint.pixelColor(W / 4 + 10, H / 2), red));

    // Zoom 2 on the top-left: the point (0, 0) lands at the frame's corner and is cut away outside it;
    // the point (0.25, 0.25) lands on the centre.
    state.zoomRegions = {test::zoomRegion(0, 10, 2, 0, 0)};
    state.videoPadding = 20;
    layout = LayoutMath::frameLayout(1, state, W, H);
    EXPECT_EQ(FrameCompositor::screenPoint({0.25, 0.25}, layout), (Point{320, 180}));
    QImage zoomed = compose(state, &screen);
    const QImage before = zoomed.copy();
    compositor.drawCursor(zoomed, arrow, {-0.2, -0.2}, {}, true, layout);
    EXPECT_EQ(zoomed, before);

    // A cursor size no editor writes (2^31 times the normal one) makes a picture no
    // larger than a frame can be, and drawing it changes the frame.
    const auto huge = CursorOverlayRenderer::makeArrowAsset(2147483648.0 * 48);
    ASSERT_FALSE(huge.image.isNull());
    EXPECT_LE(std::max(huge.image.width(), huge.image.height()), 2 * ProjectLimits::maximumFrameSide);
    state = EditState{};
    layout = LayoutMath::frameLayout(1, state, W, H);
    QImage covered = compose(state, &screen);
    compositor.drawCursor(covered, huge, {0.0, 0.0}, {}, false, layout);
    EXPECT_NE(covered, compose(state, &screen));
}

// The cursor is cut by the rounded video rectangle only where the mask does not cover
// it wholly: wherever the mask is said to cover an area, every pixel of it is opaque.
TEST(MaskCache, AreasSaidToBeCoveredAreOpaqueInTheDrawnMask) {
    struct Case { Rect rect; double radius; };
    const Case cases[] = {{{0, 0, 64, 36}, 0},       {{20.5, 10.25, 40.5, 30.7}, 0}, {{20, 10, 60, 40}, 8},
                          {{3.3, 4.6, 50.2, 41.9}, 12.5}, {{0, 0, 30, 30}, 40},          {{5, 5, 1.5, 20}, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        const MaskCache::Mask mask = MaskCache::roundedRectMask(c.rect, c.radius);
        int covered = 0;
        for (int y = 0; y < mask.image.height(); ++y)
            for (int x = 0; x < mask.image.width(); ++x) {
                if (!MaskCache::coversFully(c.rect, c.radius, QRect(mask.origin + QPoint(x, y), QSize(1, 1)))) continue;
                ++covered;
                ASSERT_EQ(qAlpha(mask.image.pixel(x, y)), 255) << x << "," << y;
            }
        // Wide areas of the interior count as covered; areas reaching outside do not.
        if (c.rect.width > 20 && c.radius < 20) {
            EXPECT_GT(covered, 0);
        }
        EXPECT_FALSE(MaskCache::coversFully(c.rect, c.radius, QRect(mask.origin, mask.image.size())));
    }
}

TEST_F(Compositor, PrivacyRegionsAreBurntIntoTheScreenBeforeScaling) {
    EditState state;
    state.videoPadding = 20;
    PrivacyRegion region;
    region.id = "p";
    region.x = 0;
    region.y = 0;
    region.width = 0.5;
    region.height = 1;
    region.mode = PrivacyRegion::Mode::solid;
    region.start = 0;
    region.end = 2;
    state.privacyRegions = std::vector<PrivacyRegion>{region};
    const QImage screen = solid(1280, 720, red);
    const QImage frame = compose(state, &screen, nullptr, 1);
    EXPECT_TRUE(near(frame.pixelColor(100, 180), Qt::black));
    EXPECT_TRUE(near(frame.pixelColor(500, 180), red));
    EXPECT_TRUE(near(frame.pixelColor(10, 10), blue));
    // After its end the region is gone.
    EXPECT_TRUE(near(compose(state, &screen, nullptr, 2).pixelColor(100, 180), red));
}

// A blurred background is the frame's own screen picture filling the canvas, blurred, with
// its privacy regions burnt in; the dark grey shows only where there is no picture.
TEST_F(Compositor, BlurredBackgroundIsTheScreenPictureBlurredBehindTheVideo) {
    BackgroundState blur;
    blur.type = BackgroundType::blur;
    blur.blurAmount = 20;
    background = BackgroundImageLive::makeCanvas(BackgroundSpec::parse(blur, "/tmp"), W, H);
    EditState state;
    state.videoPadding = 40;       // inset 36: the video is (64, 36, 512, 288)
    state.videoBorderRadius = 48;  // corners blend in the blurred picture too
    // Left half red, right half blue: the padding at each side takes its colour.
    QImage screen = solid(W, H, red);
    QPainter(&screen).fillRect(W / 2, 0, W / 2, H, QColor(0, 0, 255));
    const QImage frame = compose(state, &screen);
    EXPECT_TRUE(near(frame.pixelColor(10, 180), red));
    EXPECT_TRUE(near(frame.pixelColor(W - 10, 180), QColor(0, 0, 255)));
    EXPECT_TRUE(near(frame.pixelColor(65, 37), red)) << "the cut corner shows the blurred picture";
    // Across the middle the two colours run into each other over the blur's width.
    const QColor middle = frame.pixelColor(W / 2, 10);
    EXPECT_GT(middle.red(), 60);
    EXPECT_GT(middle.blue(), 60);
    // A stronger blur spreads further.
    blur.blurAmount = 50;
    background = BackgroundImageLive::makeCanvas(BackgroundSpec::parse(blur, "/tmp"), W, H);
    EXPECT_GT(compose(state, &screen).pixelColor(W / 2 - 40, 10).blue(), frame.pixelColor(W / 2 - 40, 10).blue());

    // What a privacy region hides stays hidden behind the video too.
    PrivacyRegion region;
    region.id = "p";
    region.width = 1;
    region.height = 1;
    region.mode = PrivacyRegion::Mode::solid;
    region.start = 0;
    state.privacyRegions = std::vector<PrivacyRegion>{region};
    EXPECT_TRUE(near(compose(state, &screen).pixelColor(10, 180), Qt::black));

    // No picture: the dark grey.
    EXPECT_TRUE(near(compose(state, nullptr).pixelColor(10, 180), QColor(20, 20, 24)));
}

// The export composes straight into the encoder's YUV 4:2:0. That frame must be the
// BGRA frame converted as the encoder converts it, whatever is drawn: padding, rounded
// corners, zoom, blurred and blacked-out regions, the bubble, the cursor, a caption box.
TEST_F(Compositor, FrameInTheEncodersFormatIsTheBgraFrameConverted) {
    BackgroundState gradient;
    gradient.type = BackgroundType::gradient;
    gradient.gradientFrom = "#0f172a";
    gradient.gradientTo = "#f59e0b";
    const QImage canvas = BackgroundImageLive::makeImage(BackgroundSpec::parse(gradient, "/tmp"), W, H);
    const VideoFramePtr canvasPicture = EncoderPicture::fromImage(canvas);
    ASSERT_TRUE(canvasPicture);

    // A screen picture with soft shading and a few hard edges, decoded as YUV 4:2:0 (or
    // kept in BGRA), and a camera picture. (Thin stripes of saturated colour would part
    // the two by the 4:2:0 sampling alone, which is not what is compared here.)
    QImage texture = quadrants(1280, 720);
    {
        QPainter p(&texture);
        QLinearGradient shade(0, 0, 1280, 0);
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 150));
        p.fillRect(texture.rect(), shade);
        p.fillRect(200, 300, 500, 60, Qt::white);
        p.fillRect(900, 100, 200, 400, QColor(40, 40, 160));
    }
    const VideoFramePtr yuvScreen = EncoderPicture::fromImage(texture);
    const VideoFramePtr bgraScreen = FrameAdapter::frame(texture);
    const VideoFramePtr camera = EncoderPicture::fromImage(quadrants(640, 360));
    ASSERT_TRUE(yuvScreen && bgraScreen && camera);

    PrivacyRegion blur;
    blur.id = "b";
    blur.x = 0.13, blur.y = 0.21, blur.width = 0.3, blur.height = 0.35;
    blur.mode = PrivacyRegion::Mode::blur;
    blur.strength = 20;
    blur.start = 0;
    PrivacyRegion black = blur;
    black.id = "k";
    black.x = 0.61, black.y = 0.55;
    black.mode = PrivacyRegion::Mode::solid;
    const CursorOverlayRenderer::ArrowAsset arrow = CursorOverlayRenderer::makeArrowAsset(30);
    FrameLayer caption{solid(201, 41, QColor(0, 0, 0, 180)), QPoint(221, 287)};

    struct Case {
        const char* name;
        const AVFrame* screen;
        double padding, radius, zoom;
        std::vector<PrivacyRegion> regions;
        FrameCompositor::RegionWork regionWork = FrameCompositor::RegionWork::bgra;
    };
    const Case cases[] = {
        {"full frame, no effects", yuvScreen.get(), 0, 0, 1, {}},
        {"padding, corners, zoom, regions", yuvScreen.get(), 7, 24, 1.6, {blur, black}},
        {"a BGRA picture with regions", bgraScreen.get(), 13, 17, 1, {blur, black}},
        {"regions worked in the picture's format", yuvScreen.get(), 0, 0, 1, {blur, black},
         FrameCompositor::RegionWork::inPicture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditState state;
        state.videoPadding = c.padding;
        state.videoBorderRadius = c.radius;
        state.zoomRegions = {test::zoomRegion(0, 5, c.zoom, 30, 60)};
        CameraLayer bubble;
        bubble.shape = CameraShape::circle;
        bubble.x = 80, bubble.y = 75, bubble.size = 27;
        state.cameraLayer = bubble;
        const FrameLayout layout = LayoutMath::frameLayout(1, state, W, H);

        FrameCompositor bgra(c.regionWork), planar;
        QImage frame = bgra.compose(canvas, c.screen, c.regions, 1, camera.get(), nullptr, nullptr, layout, false, W, H);
        VideoFramePtr picture = planar.composePicture(canvas, *canvasPicture, c.screen, c.regions, 1, camera.get(),
                                                      nullptr, nullptr, layout, false, W, H);
        ASSERT_TRUE(picture);
        bgra.drawCursor(frame, arrow, {0.4, 0.45}, {{0.4, 0.45, 14, 0.6}}, true, layout);
        planar.drawCursor(*picture, arrow, {0.4, 0.45}, {{0.4, 0.45, 14, 0.6}}, true, layout);
        FrameCompositor::drawLayer(frame, caption);
        FrameCompositor::drawLayer(*picture, caption);
        const VideoFramePtr expected = EncoderPicture::fromImage(frame);
        ASSERT_TRUE(expected);

        for (int plane = 0; plane < 3; ++plane) {
            SCOPED_TRACE(plane);
            const int pw = plane ? W / 2 : W, ph = plane ? H / 2 : H;
            double sum = 0;
            int off = 0;
            for (int y = 0; y < ph; ++y)
                for (int x = 0; x < pw; ++x) {
                    const int d = std::abs(int(picture->data[plane][y * picture->linesize[plane] + x]) -
                                           int(expected->data[plane][y * expected->linesize[plane] + x]));
                    sum += d;
                    off += d > 6;
                }
            // Apart from rounding, the two part only along hard edges, where their chroma is
            // sampled at different steps (the BGRA frame's is made from the picture's own).
            EXPECT_LT(sum / (pw * ph), 1.0);
            EXPECT_LT(double(off) / (pw * ph), plane ? 0.04 : 0.005);
        }
    }
    // A camera picture that fills the frame is cleaned up in BGRA: not in this format.
    EXPECT_FALSE(FrameCompositor().composePicture(canvas, *canvasPicture, yuvScreen.get(), {}, 1, nullptr, nullptr,
                                                  nullptr, LayoutMath::frameLayout(1, EditState{}, W, H), true, W, H));
}

// Grey noise leaves no two neighbouring pixels alike: a zoomed picture read one source
// pixel off shows at once. Whatever zoom, and whether a privacy region sends the picture
// through the regions' canvas or not, the frame in the encoder's format puts each pixel
// where the BGRA frame (the editor's preview) does.
TEST_F(Compositor, ZoomedPictureLandsOnTheSamePixelsInEitherFormat) {
    QImage noise(1280, 720, QImage::Format_ARGB32_Premultiplied);
    std::uint32_t seed = 7;
    for (int y = 0; y < noise.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int v = 40 + int((seed >> 24) % 176);
            row[x] = qRgb(v, v, v);
        }
    }
    const VideoFramePtr screen = EncoderPicture::fromImage(noise);
    const VideoFramePtr canvasPicture = EncoderPicture::fromImage(background.picture);
    ASSERT_TRUE(screen && canvasPicture);
    PrivacyRegion corner;
    corner.id = "k";
    corner.x = 0.02, corner.y = 0.03, corner.width = 0.1, corner.height = 0.1;
    corner.mode = PrivacyRegion::Mode::solid;
    corner.start = 0;

    for (const bool withRegion : {false, true}) {
        for (const double zoom : {1.13, 1.29, 1.5, 1.77, 2.0}) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << (withRegion ? " with a region" : ""));
            EditState state;
            state.videoPadding = 9;
            state.zoomRegions = {test::zoomRegion(0, 5, zoom, 37, 58)};
            const FrameLayout layout = LayoutMath::frameLayout(1, state, W, H);
            const std::vector<PrivacyRegion> regions = withRegion ? std::vector{corner} : std::vector<PrivacyRegion>{};
            FrameCompositor bgra, planar;
            const VideoFramePtr expected = EncoderPicture::fromImage(
                bgra.compose(background, screen.get(), regions, 1, nullptr, nullptr, nullptr, layout, false, W, H));
            const VideoFramePtr picture = planar.composePicture(background, *canvasPicture, screen.get(), regions, 1,
                                                                nullptr, nullptr, nullptr, layout, false, W, H);
            ASSERT_TRUE(expected && picture);
            double sum = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    sum += std::abs(int(picture->data[0][y * picture->linesize[0] + x]) -
                                    int(expected->data[0][y * expected->linesize[0] + x]));
            EXPECT_LT(sum / (W * H), 3.0);  // read one source pixel apart: 7 and more
        }
    }
}

TEST(BackgroundSpec, ColoursGradientsAndImages) {
    const RGBA slate{15 / 255.0, 23 / 255.0, 42 / 255.0, 1};
    for (const char* text : {"#0F172A", "0f172a", "#0f172a"}) EXPECT_EQ(RGBA::parseHex(std::string(text)), slate) << text;
    EXPECT_EQ(RGBA::parseHex(std::string("#abc")), (RGBA{170 / 255.0, 187 / 255.0, 204 / 255.0, 1}));
    for (const char* text : {"#0f172aff", " #0f172a", "##0f172a", "#0g172a", ""})
        EXPECT_EQ(RGBA::parseHex(std::string(text)), RGBA::darkDefault()) << text;
    EXPECT_EQ(RGBA::parseHex(std::nullopt), RGBA::darkDefault());

    const auto [start, end] = BackgroundSpec::gradientEndpoints(45, 1920, 1080);
    EXPECT_NEAR(start.x, 210, 0.5);
    EXPECT_NEAR(start.y, -210, 0.5);
    EXPECT_NEAR(end.x, 1710, 0.5);
    EXPECT_NEAR(end.y, 1290, 0.5);

    BackgroundState gradient;
    gradient.type = BackgroundType::gradient;
    gradient.gradientFrom = "#000000";
    gradient.gradientTo = "#ffffff";
    const QImage leftToRight = BackgroundImageLive::makeImage(BackgroundSpec::parse(gradient, "/tmp"), 200, 100);
    EXPECT_LT(leftToRight.pixelColor(1, 50).red(), 10);
    EXPECT_GT(leftToRight.pixelColor(198, 50).red(), 245);
    gradient.gradientAngle = 90;  // bottom to top
    const QImage upward = BackgroundImageLive::makeImage(BackgroundSpec::parse(gradient, "/tmp"), 200, 100);
    EXPECT_LT(upward.pixelColor(100, 98).red(), 10);
    EXPECT_GT(upward.pixelColor(100, 1).red(), 245);

    BackgroundState blur;
    blur.type = BackgroundType::blur;
    blur.blurAmount = 30;
    // Where there is no screen picture to blur, a blurred background is the dark grey.
    const CanvasBackground blurred = BackgroundImageLive::makeCanvas(BackgroundSpec::parse(blur, "/tmp"), 8, 8);
    EXPECT_EQ(blurred.picture.pixelColor(4, 4), QColor(20, 20, 24));
    EXPECT_EQ(blurred.screenBlur, 30);
    BackgroundState missing;
    missing.type = BackgroundType::image;
    missing.imageUrl = "assets/backgrounds/none.png";
    EXPECT_EQ(BackgroundImageLive::makeImage(BackgroundSpec::parse(missing, "/tmp/p.brivelproj"), 8, 8).pixelColor(4, 4),
              QColor(20, 20, 24));
    missing.imageUrl = "../outside.png";
    EXPECT_EQ(BackgroundSpec::parse(missing, "/tmp/p.brivelproj"), BackgroundSpec::solid(RGBA::darkDefault()));
}

TEST(BackgroundSpec, ImageFillsTheFrameAndIsCentred) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "brivel-render-background.png";
    QImage picture = solid(1000, 1000, red);
    QPainter(&picture).fillRect(0, 0, 1000, 100, green);  // a top band that the fill cuts away
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));
    BackgroundState state;
    state.type = BackgroundType::image;
    state.imageUrl = file.string();
    const QImage image = BackgroundImageLive::makeImage(BackgroundSpec::parse(state, "/tmp"), 192, 108);
    std::filesystem::remove(file);
    EXPECT_TRUE(near(image.pixelColor(96, 1), red));  // scale 0.192: 42 px cut at top and bottom
    EXPECT_TRUE(near(image.pixelColor(96, 54), red));
}

}  // namespace
}  // namespace brivel
