/*
 * Computes where the screen video, its corners, its zoom and the camera go in one frame, from the
 * edit state at a source time. The output is inset by the padding. The screen video is fitted at
 * the output's aspect into that area, or beside a camera column. Zoom comes from the zoom regions
 * at the shown picture's time, and the bubble is sized and kept inside the frame. While an
 * override is being entered, the video rectangle, the column and the bubble are blended between
 * the previous placement and the new one by layoutTransition's progress.
 */
#include "RenderEngine/FrameLayout.h"

#include "EditModel/CameraLayerLogic.h"
#include "EditModel/Clamp.h"
#include "EditModel/ZoomInterpolation.h"

#include <algorithm>
#include <cmath>

namespace brivel {

namespace {

// The placement values of the base layout or of one override.
struct Placement {
    CameraLayout layout = CameraLayout::overlay;
    double x = 0, y = 0, size = 0, aspectRatio = 1, columnWidth = 25;
};

Placement placement(const CameraLayer& layer) {
    return {layer.layout, layer.x, layer.y, layer.size, layer.aspectRatio, layer.columnWidth};
}
Placement placement(const CameraLayoutOverride& o) { return {o.layout, o.x, o.y, o.size, o.aspectRatio, o.columnWidth}; }

double lerp(double a, double b, double t) { return a + (b - a) * t; }
Rect lerp(const Rect& a, const Rect& b, double t) {
    return {lerp(a.x, b.x, t), lerp(a.y, b.y, t), lerp(a.width, b.width, t), lerp(a.height, b.height, t)};
}

// A rectangle of aspect r as large as fits in `into`, centred in it.
Rect fit(double r, const Rect& into) {
    // The width is capped by both the height times the aspect and the available width, and the
    // height follows from it. For r = 16/9 into 1812 x 972, w = min(1728, 1812) = 1728 and h =
    // 972. The 0.001 floor keeps a zero aspect from dividing by zero.
    const double w = std::min(into.height * r, into.width);
    const double h = w / std::max(r, 0.001);
    return {into.midX() - w / 2, into.midY() - h / 2, w, h};
}

struct Columns {
    Rect video;
    std::optional<Rect> camera;
};

Columns columnRects(CameraLayout layout, double widthPercent, double aspect, const Rect& available, double minDim) {
    if (layout == CameraLayout::overlay) return {fit(aspect, available), std::nullopt};
    // The gap between column and video is 2.5 % of the frame's shorter side (27 px for 1080
    // lines). The column takes 20 to 45 % of the width left after that gap.
    const double gap = minDim * 0.025;
    const double k = clampedTo(widthPercent, 20, 45);
    const double column = k / 100 * std::max(available.width - gap, 0.0);
    const double areaWidth = std::max(available.width - gap - column, 0.0);
    // Worked through: available width 1812 with k = 25 gives column = 0.25 x 1785 = 446.25 and
    // areaWidth = 1338.75. A 16/9 video then fits at 1338.75 x 753.05.
    const Rect area = layout == CameraLayout::left
                          ? Rect{available.x + column + gap, available.y, areaWidth, available.height}
                          : Rect{available.x, available.y, areaWidth, available.height};
    const Rect video = fit(aspect, area);
    // The column is as tall as the fitted video and level with it. On the left it sits at the
    // available edge; on the right it sits one gap past the video.
    const double x = layout == CameraLayout::left ? available.x : video.maxX() + gap;
    return {video, Rect{x, video.y, column, video.height}};
}

struct Transition {
    Placement from;
    double progress = 1;
};

// Entering an override animates for 0.35 s of source time from the layout that
// ended last before it (the base layout when none did); leaving one does not.
std::optional<Transition> layoutTransition(double t, const CameraLayer& layer,
                                           const std::optional<CameraLayoutOverride>& active) {
    if (!active) return std::nullopt;
    // q is the fraction of the 0.35 s entry elapsed. At q >= 1, or when q is NaN, there is no
    // transition. A time before the start clamps to progress 0.
    const double q = (t - active->range.start) / LayoutMath::transitionSeconds;
    if (!(q < 1)) return std::nullopt;
    const CameraLayoutOverride* from = nullptr;
    for (const CameraLayoutOverride& o : layer.layoutOverrides) {
        // Only overrides ending at or before the active one's start count, and the one ending
        // latest wins. An override ending exactly at the start qualifies.
        if (!(o.range.end <= active->range.start)) continue;
        if (!from || o.range.end > from->range.end) from = &o;
    }
    return Transition{from ? placement(*from) : placement(layer), ZoomInterpolation::smoothstep(std::max(q, 0.0))};
}

struct Bubble {
    Rect rect;
    CameraShape shape;
};

std::optional<Bubble> bubble(double t, const CameraLayer& layer, const std::optional<CameraLayoutOverride>& active,
                             const std::optional<Transition>& transition, double W, double H) {
    if (!CameraLayerLogic::isVisible(layer, t)) return std::nullopt;
    const Placement target = active ? placement(*active) : placement(layer);
    const Placement start = transition ? transition->from : target;
    const double p = transition ? transition->progress : 1;
    const double m = std::min(W, H);
    // Size is a percent of the shorter frame side. A circle stays square. Other shapes use an
    // aspect clamped to 0.5..2: aspect 2 at b = 200 gives 200 x 100, and aspect 0.5 gives 100 x
    // 200.
    const double b = m * lerp(start.size, target.size, p) / 100;
    double width = b, height = b;
    if (layer.shape != CameraShape::circle) {
        const double a = clampedTo(lerp(start.aspectRatio, target.aspectRatio, p), 0.5, 2);
        if (a >= 1) {
            height = b / a;
        } else {
            width = b * a;
        }
    }
    // The position is the bubble's centre in percent of the frame's width and height.
    double cx = lerp(start.x, target.x, p) / 100 * W;
    double cy = lerp(start.y, target.y, p) / 100 * H;
    // The camera stays inside the frame with the column's gap around it, so that a large bubble in
    // a corner shows its whole outline instead of meeting the frame's edge (where it looked cut
    // flat); a bubble too large for the gap keeps what room there is.
    const double gapX = std::clamp((W - width) / 2, 0.0, m * 0.025);
    const double gapY = std::clamp((H - height) / 2, 0.0, m * 0.025);
    cx = std::min(std::max(cx, width / 2 + gapX), W - width / 2 - gapX);
    cy = std::min(std::max(cy, height / 2 + gapY), H - height / 2 - gapY);
    // Under a column override the shape is forced to rounded. frameLayout then replaces the
    // rectangle with the column itself.
    const bool columnOverride = active && active->layout != CameraLayout::overlay;
    return Bubble{{cx - width / 2, cy - height / 2, width, height}, columnOverride ? CameraShape::rounded : layer.shape};
}

}  // namespace

// s = 0 at scale 1 gives no shift. For scale 2, focusX 100 and a width of 1000, x = -500, which
// equals the limit lx. The image then moves left by half its width and shows its right edge.
Point LayoutMath::zoomOffset(double scale, double focusX, double focusY, const Rect& videoRect) {
    const double s = scale - 1;
    const double lx = std::abs(s * videoRect.width * 0.5);
    const double ly = std::abs(s * videoRect.height * 0.5);
    const double x = s * (50 - focusX) / 100 * videoRect.width;
    const double y = s * (50 - focusY) / 100 * videoRect.height;
    return {clampedTo(x, -lx, lx), clampedTo(y, -ly, ly)};
}

FrameLayout LayoutMath::frameLayout(double atSource, const EditState& state, int outputWidth, int outputHeight) {
    const double W = outputWidth;
    const double H = outputHeight;
    const double m = std::min(W, H);
    const double r = W / std::max(H, 1.0);

    const double padding = std::isnan(state.videoPadding) ? 0 : state.videoPadding;
    // Padding is a percent of the shorter side, scaled by a quarter. Padding 20 on 1920 x 1080
    // gives an inset of 54 px on every side. NaN counts as no padding.
    const double inset = m * (padding / 100) * 0.25;
    const Rect available{inset, inset, std::max(W - 2 * inset, 0.0), std::max(H - 2 * inset, 0.0)};

    FrameLayout layout;
    std::optional<Rect> column;
    // Placement numbers come from a document: held to their ranges before any
    // rectangle is computed from them, so no size reaches the pixels unbounded.
    const std::optional<CameraLayer> layer =
        state.cameraLayer ? std::optional<CameraLayer>(CameraLayerLogic::clamp(*state.cameraLayer)) : std::nullopt;
    std::optional<CameraLayoutOverride> active;
    std::optional<Transition> transition;
    if (!layer || !layer->enabled) {
        // Without an enabled camera, the video simply fits the padded area. column stays empty and
        // no bubble is placed.
        layout.videoRect = fit(r, available);
    } else {
        active = CameraLayerLogic::override(atSource, *layer);
        transition = layoutTransition(atSource, *layer, active);
        const Placement current = active ? placement(*active) : placement(*layer);
        const Placement from = transition ? transition->from : current;
        const double p = transition ? transition->progress : 1;
        const Columns a = columnRects(from.layout, from.columnWidth, r, available, m);
        const Columns b = columnRects(current.layout, current.columnWidth, r, available, m);
        layout.videoRect = lerp(a.video, b.video, p);
        // When only one side has a column (overlay to column or the reverse), the column appears
        // or disappears at the midpoint of the transition instead of blending.
        if (a.camera && b.camera) {
            column = lerp(*a.camera, *b.camera, p);
        } else {
            column = p < 0.5 ? a.camera : b.camera;
        }
    }

    // A frozen screen keeps the zoom of the picture it holds.
    const double imageTime = state.screenImageTime(atSource, 30);
    const ZoomTransform zoom = ZoomInterpolation::transform(imageTime, state.zoomRegions);
    layout.zoomScale = zoom.scale;
    layout.zoomOffset = zoomOffset(zoom.scale, zoom.focusX, zoom.focusY, layout.videoRect);

    if (layer && layer->enabled) {
        const std::optional<Bubble> b = bubble(atSource, *layer, active, transition, W, H);
        if (b) {
            // A column, when present, takes the bubble's place. The bubble rectangle is still
            // needed for its visibility check.
            layout.bubbleRect = column ? *column : b->rect;
            layout.bubbleShape = column ? CameraShape::rounded : b->shape;
        }
    }

    const double radiusSetting = std::isnan(state.videoBorderRadius) ? 0 : state.videoBorderRadius;
    // The setting is clamped to 0..48 and mapped to 0..8 % of the video's shorter side. A setting
    // of 24 on a 1728 x 972 video gives 0.5 x 0.08 x 972 = 38.88 px.
    layout.cornerRadius = std::min(std::max(radiusSetting, 0.0), maximumBorderRadius) / maximumBorderRadius * 0.08 *
                          std::max(std::min(layout.videoRect.width, layout.videoRect.height), 0.0);
    return layout;
}

}  // namespace brivel
