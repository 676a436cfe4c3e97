#pragma once
// Draws one output frame: the canvas, the screen picture with its privacy
// regions, zoom and rounded corners, the camera bubble cut to its shape, and
// the cursor with its click ripples. Everything is in output pixels with the
// origin at the top-left, as the frame layout gives it.
//
// Masks (rounded corners, bubble shapes) are drawn once per change of their
// geometry and reused. One compositor per render; one thread at a time.

#include "EditModel/CameraBackgroundEffect.h"
#include "EditModel/CameraShape.h"
#include "EditModel/CursorClickHighlight.h"
#include "EditModel/Geometry.h"
#include "EditModel/PrivacyRegion.h"
#include "RenderEngine/FrameLayout.h"
#include "MediaEffects/FramePool.h"
#include "MediaEffects/PrivacyCanvas.h"
#include "RenderEngine/PictureScaler.h"

#include <QColor>
#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brivel {

// One-entry caches of the rounded-corner mask of the video rectangle and of the
// camera bubble's shape mask. A mask is white where the masked picture shows.
class MaskCache {
public:
    struct Mask {
        QImage image;   // ARGB32_Premultiplied; alpha is the coverage
        QPoint origin;  // where the image's top-left pixel lies in the frame
    };

    const Mask& cornerMask(const Rect& rect, double radius);
    const Mask& bubbleMask(const Rect& rect, CameraShape shape);

    // Masks drawn so far (a cache hit draws none).
    int drawnMasks() const { return drawn; }

    // Whether roundedRectMask(rect, radius) covers every pixel of `area` wholly (false
    // where that is not certain).
    static bool coversFully(const Rect& rect, double radius, const QRect& area);
    // A rounded rectangle (radius 0: the rectangle) drawn antialiased over `rect`.
    static Mask roundedRectMask(const Rect& rect, double radius);
    // The bubble's outline in `rect`: an ellipse, a rectangle with corners of
    // 0.2 x its shorter side, or the rectangle.
    static Mask shapeMask(const Rect& rect, CameraShape shape);

private:
    std::optional<Rect> cornerKeyRect;
    std::optional<double> cornerKeyRadius;
    Mask corner;
    std::optional<Rect> bubbleKeyRect;
    std::optional<CameraShape> bubbleKeyShape;
    Mask bubble;
    int drawn = 0;
};

struct CursorOverlayRenderer {
    struct ArrowAsset {
        QImage image;    // white arrow with a black outline, on transparent
        QPointF tipOffset;  // where the tip lies in the image (top-left pixels)
    };

    static QColor accentColor() { return QColor(244, 63, 94); }

    // The arrow `size` pixels high (its design outline scaled by size / 24), outlined
    // with max(size x 0.06, 1) pixels.
    static ArrowAsset makeArrowAsset(double size);
};

class FrameCompositor {
public:
    // The frame: the background (used only where the screen does not cover the frame),
    // the screen picture (none: background only) with `privacyRegions` active at
    // `sourceTime` burnt in at its own resolution, then zoom, crop and corners from the
    // layout; the camera picture in the layout's bubble when both are present, with
    // `cameraBackground` (none: no effect) replacing what lies outside `personMask`
    // (none: the picture as recorded) before it is cut to the bubble.
    // `fillFrame`: the primary picture fills its rectangle instead of fitting it.
    QImage compose(const QImage& background, const AVFrame* screen, const std::vector<PrivacyRegion>& privacyRegions,
                   double sourceTime, const AVFrame* camera, const CameraBackgroundEffect* cameraBackground,
                   const QImage* personMask, const FrameLayout& layout, bool fillFrame, int outputWidth,
                   int outputHeight);

    // Draws the cursor arrow with its tip on `position` (fractions of the screen
    // picture, from the top-left) where the zoomed screen shows that point, and the
    // ripples when asked, all cut to the rounded video rectangle.
    void drawCursor(QImage& frame, const CursorOverlayRenderer::ArrowAsset& arrow, Point position,
                    const std::vector<CursorClickHighlightInstance>& highlights, bool drawHighlights,
                    const FrameLayout& layout);

    MaskCache& masks() { return maskCache; }

    // Where a point of the screen picture (fractions) lands in the frame.
    static Point screenPoint(Point fraction, const FrameLayout& layout);

private:
    void drawScreen(QImage& frame, const AVFrame& screen, const std::vector<PrivacyRegion>& privacyRegions,
                    double sourceTime, const FrameLayout& layout, bool fillFrame);
    void roundCorners(QImage& frame, const QImage& background, const FrameLayout& layout);
    void drawBubble(QImage& frame, const AVFrame& camera, const CameraBackgroundEffect* cameraBackground,
                    const QImage* personMask, const Rect& rect, CameraShape shape);

    // A frame of the output size with undefined pixels, reusing the memory of one the
    // encoder has let go of.
    QImage frameImage(int width, int height);

    static constexpr int poolLimit = 24;  // frames of the pool in use at once; beyond it, fresh memory
    std::unique_ptr<FramePool> pool;
    MaskCache maskCache;
    PictureScaler screenScaler;
    PrivacyCanvas privacyCanvas;  // the screen picture with its privacy regions, kept from frame to frame
    PictureScaler cameraScaler;
    // Background pixels outside the rounded corners, for the current corner mask.
    QImage cornerPatch;
    qint64 cornerPatchBackgroundKey = 0;
    qint64 cornerPatchMaskKey = 0;
};

}  // namespace brivel
