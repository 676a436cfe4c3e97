// The spring the preview moves the camera and the screen on: its curve, where a motion starts
// and rests, and a second change that comes while the first still moves.
#include "Playback/CameraPlacementSpring.h"

#include <cmath>

#include <gtest/gtest.h>

namespace brivel {
namespace {

TEST(CameraPlacementSpring, SettlesWithinItsResponseAndOvershootsNoMoreThanItsDampingGives) {
    // Damping 0.88 of critical lets a swing pass its goal by exp(-pi 0.88 / sqrt(1 - 0.88^2)) of its
    // distance at most: 0.3 %.
    const double overshoot = std::exp(-M_PI * 0.88 / std::sqrt(1 - 0.88 * 0.88));
    double lowest = 1, previous = 1;
    bool turned = false;
    double half = -1;
    for (int ms = 1; ms <= 1000; ++ms) {
        const CameraPlacementSpring::Motion m = CameraPlacementSpring::motion({1, 0}, ms / 1000.0);
        lowest = std::min(lowest, m.offset);
        if (m.offset > previous) turned = true;
        // It heads to its goal without turning back before it gets there.
        if (!turned) {
            EXPECT_LT(m.offset, previous) << ms << " ms";
        }
        if (half < 0 && m.offset <= 0.5) half = ms / 1000.0;
        previous = m.offset;
    }
    EXPECT_LT(lowest, 0) << "a damping below critical passes the goal a little";
    EXPECT_GE(lowest, -overshoot - 1e-9);
    EXPECT_LE(std::abs(CameraPlacementSpring::motion({1, 0}, CameraPlacementSpring::response).offset), 0.01);
    EXPECT_GT(half, 0.05) << "it moves, it does not jump";
    EXPECT_LT(half, 0.15);
    // The speed it is given is the speed it starts with.
    const double dt = 1e-6;
    EXPECT_NEAR((CameraPlacementSpring::motion({0, 3}, dt).offset) / dt, 3, 1e-3);
    EXPECT_NEAR(CameraPlacementSpring::motion({0, 3}, 0.2).velocity,
                (CameraPlacementSpring::motion({0, 3}, 0.2 + dt).offset -
                 CameraPlacementSpring::motion({0, 3}, 0.2 - dt).offset) / (2 * dt),
                1e-4);
}

FrameLayout placed(Rect video, std::optional<Rect> bubble) {
    FrameLayout layout;
    layout.videoRect = video;
    layout.cornerRadius = 0.08 * std::min(video.width, video.height);
    layout.zoomScale = 1.5;
    layout.zoomOffset = {0.1 * video.width, -0.1 * video.height};
    layout.bubbleRect = bubble;
    if (bubble) layout.bubbleShape = CameraShape::circle;
    return layout;
}

TEST(CameraPlacementSpring, MovesFromWhatWasShownToTheTargetAndThenIsTheTargetItself) {
    // The camera from a corner bubble to a column on the left, the screen narrowing beside it.
    const FrameLayout overlay = placed({0, 0, 1920, 1080}, Rect{1500, 700, 300, 300});
    FrameLayout column = placed({520, 146, 1400, 788}, Rect{0, 146, 472, 788});
    column.bubbleShape = CameraShape::rounded;
    const double t0 = 100;
    const std::optional<CameraPlacementSpring> spring = CameraPlacementSpring::start(overlay, column, t0);
    ASSERT_TRUE(spring);
    // At its start it draws what was on show.
    const FrameLayout first = spring->apply(column, t0);
    EXPECT_EQ(first.videoRect, overlay.videoRect);
    EXPECT_EQ(first.bubbleRect, overlay.bubbleRect);
    EXPECT_NEAR(first.cornerRadius, overlay.cornerRadius, 1e-9);
    EXPECT_NEAR(first.zoomOffset.x, overlay.zoomOffset.x, 1e-9);
    EXPECT_NEAR(first.zoomOffset.y, overlay.zoomOffset.y, 1e-9);
    // Half way through the screen is between its two widths, and the zoom and corners go with it.
    const FrameLayout between = spring->apply(column, t0 + 0.1);
    EXPECT_GT(between.videoRect.width, 1400 + 10);
    EXPECT_LT(between.videoRect.width, 1920 - 10);
    EXPECT_GT(between.bubbleRect->x, 0 + 10);
    EXPECT_LT(between.bubbleRect->x, 1500 - 10);
    EXPECT_NEAR(between.zoomOffset.x, 0.1 * between.videoRect.width, 1e-9);
    EXPECT_NEAR(between.cornerRadius, 0.08 * std::min(between.videoRect.width, between.videoRect.height), 1e-9);
    EXPECT_EQ(between.bubbleShape, CameraShape::rounded) << "the shape is the new one at once";
    // It rests after about half a second, exactly where the edit places things.
    EXPECT_GT(spring->restsAt(), t0 + 0.4);
    EXPECT_LT(spring->restsAt(), t0 + 0.75);
    EXPECT_TRUE(spring->moving(spring->restsAt() - 0.01));
    EXPECT_EQ(spring->apply(column, spring->restsAt()), column);
    const FrameLayout nearlyThere = spring->apply(column, spring->restsAt() - 1e-6);
    EXPECT_NEAR(nearlyThere.videoRect.width, 1400, CameraPlacementSpring::restDistance);
    EXPECT_NEAR(nearlyThere.bubbleRect->x, 0, CameraPlacementSpring::restDistance);
}

TEST(CameraPlacementSpring, NothingToMoveOrACameraThatAppearsStartsNoMotionOfTheCamera) {
    const FrameLayout a = placed({0, 0, 1920, 1080}, Rect{1500, 700, 300, 300});
    FrameLayout b = a;
    b.bubbleRect->x += 0.2;  // a fraction of a pixel
    EXPECT_FALSE(CameraPlacementSpring::start(a, b, 0));
    // The camera comes into view (it was hidden): it appears where it goes; only the screen moves.
    const FrameLayout hidden = placed({0, 0, 1920, 1080}, std::nullopt);
    const FrameLayout shownNow = placed({100, 0, 1720, 1080}, Rect{1500, 700, 300, 300});
    const std::optional<CameraPlacementSpring> spring = CameraPlacementSpring::start(hidden, shownNow, 0);
    ASSERT_TRUE(spring);
    EXPECT_EQ(spring->apply(shownNow, 0.05).bubbleRect, shownNow.bubbleRect);
    EXPECT_NE(spring->apply(shownNow, 0.05).videoRect, shownNow.videoRect);
}

TEST(CameraPlacementSpring, ASecondChangeStartsWhereTheCameraIsAtTheSpeedItHas) {
    const FrameLayout topLeft = placed({0, 0, 1920, 1080}, Rect{100, 100, 300, 300});
    const FrameLayout bottomRight = placed({0, 0, 1920, 1080}, Rect{1500, 700, 300, 300});
    const FrameLayout topRight = placed({0, 0, 1920, 1080}, Rect{1500, 100, 300, 300});
    const std::optional<CameraPlacementSpring> first = CameraPlacementSpring::start(topLeft, bottomRight, 0);
    ASSERT_TRUE(first);
    const double at = 0.08;
    const FrameLayout shown = first->apply(bottomRight, at);
    const std::optional<CameraPlacementSpring> second =
        CameraPlacementSpring::start(shown, topRight, at, &*first);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->apply(topRight, at).bubbleRect, shown.bubbleRect);
    // No jolt: a moment later the camera has gone on as fast as it went.
    const double dt = 1e-4;
    const double before = (first->apply(bottomRight, at).bubbleRect->x - first->apply(bottomRight, at - dt).bubbleRect->x) / dt;
    const double after = (second->apply(topRight, at + dt).bubbleRect->x - second->apply(topRight, at).bubbleRect->x) / dt;
    EXPECT_NEAR(after, before, std::abs(before) * 0.02);
    EXPECT_GT(second->apply(topRight, at + 0.05).bubbleRect->x, shown.bubbleRect->x);
    EXPECT_EQ(second->apply(topRight, second->restsAt()), topRight);
}

}  // namespace
}  // namespace brivel
