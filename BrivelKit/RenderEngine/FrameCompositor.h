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
#include "RenderEngine/BackgroundSpec.h"
#include "RenderEngine/FrameLayout.h"
#include "Foundation/FramePool.h"
#include "MediaEffects/GaussianBlur.h"
#include "MediaEffects/PrivacyCanvas.h"
#include "RenderEngine/EncoderPicture.h"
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

// A picture drawn over a frame: its pixels (ARGB32_Premultiplied) and where its
// top-left pixel lies in the frame.
struct FrameLayer {
    QImage image;
    QPoint origin;
};

class FrameCompositor {
public:
    // How compose() burns privacy regions into a YUV 4:2:0 screen picture.
    enum class RegionWork {
        // The whole picture converted to BGRA first, the regions drawn and the result scaled
        // there: the frame keeps within rounding of what composePicture() draws.
        bgra,
        // As composePicture() does: only the regions' blocks are worked in BGRA, and the
        // picture is scaled into the frame from its own format, at about half the processor
        // time of the whole frame (for playback, where every frame is made against the clock).
        inPicture,
    };
    FrameCompositor() = default;
    explicit FrameCompositor(RegionWork regionWork) : regionWork(regionWork) {}

    // The frame: the background (used only where the screen does not cover the frame; a
    // blurred background is the screen picture with its privacy regions, scaled to fill
    // the frame and blurred, or the background's picture where there is none),
    // the screen picture (none: background only) with `privacyRegions` active at
    // `sourceTime` burnt in at its own resolution, then zoom, crop and corners from the
    // layout; the camera picture in the layout's bubble when both are present, with
    // `cameraBackground` (none: no effect) replacing what lies outside `personMask`
    // (none: the picture as recorded) before it is cut to the bubble.
    // `fillFrame`: the primary picture fills its rectangle instead of fitting it.
    QImage compose(const CanvasBackground& background, const AVFrame* screen, const std::vector<PrivacyRegion>& privacyRegions,
                   double sourceTime, const AVFrame* camera, const CameraBackgroundEffect* cameraBackground,
                   const QImage* personMask, const FrameLayout& layout, bool fillFrame, int outputWidth,
                   int outputHeight);

    // The frame compose() draws, in the encoder's picture format (EncoderPicture): drawn
    // straight into that format, it is what compose() gives converted by the encoder,
    // without a BGRA frame between. `backgroundPicture` is `background` in that format,
    // converted once. None where the format cannot carry the frame: a primary picture
    // that fills its rectangle is cleaned up in BGRA, and a blurred background is made
    // anew for each frame, so compose() serves them.
    VideoFramePtr composePicture(const CanvasBackground& background, const AVFrame& backgroundPicture, const AVFrame* screen,
                                 const std::vector<PrivacyRegion>& privacyRegions, double sourceTime,
                                 const AVFrame* camera, const CameraBackgroundEffect* cameraBackground,
                                 const QImage* personMask, const FrameLayout& layout, bool fillFrame,
                                 int outputWidth, int outputHeight);

    // Draws the cursor arrow with its tip on `position` (fractions of the screen
    // picture, from the top-left) where the zoomed screen shows that point, and the
    // ripples when asked, all cut to the rounded video rectangle.
    void drawCursor(QImage& frame, const CursorOverlayRenderer::ArrowAsset& arrow, Point position,
                    const std::vector<CursorClickHighlightInstance>& highlights, bool drawHighlights,
                    const FrameLayout& layout);
    // The same over a frame in the encoder's picture format.
    void drawCursor(AVFrame& picture, const CursorOverlayRenderer::ArrowAsset& arrow, Point position,
                    const std::vector<CursorClickHighlightInstance>& highlights, bool drawHighlights,
                    const FrameLayout& layout);

    // Composites `layer` over a frame in either format.
    static void drawLayer(QImage& frame, const FrameLayer& layer);
    static void drawLayer(AVFrame& picture, const FrameLayer& layer);

    MaskCache& masks() { return maskCache; }

    // Where a point of the screen picture (fractions) lands in the frame.
    static Point screenPoint(Point fraction, const FrameLayout& layout);

private:
    // The frame being drawn: a BGRA image, or a picture in the encoder's format.
    struct Target {
        QImage* image = nullptr;
        AVFrame* picture = nullptr;
        QRect rect() const;
        // Composites the part `from` of `layer` over the frame with that part's top-left at `at`.
        void draw(const QImage& layer, QPoint at, QRect from) const;
    };

    // Whether the screen picture alone covers every pixel of the frame.
    static bool screenCovers(const AVFrame* screen, const FrameLayout& layout, bool fillFrame, int width, int height);
    // The screen picture with the privacy regions active at `sourceTime` burnt in (in the
    // picture's own format when `planar`); none when they could not be drawn.
    const AVFrame* withPrivacy(const AVFrame& screen, const std::vector<PrivacyRegion>& privacyRegions,
                               double sourceTime, bool planar);
    // The screen picture scaled to fill a width x height canvas and blurred by `amount`
    // (pixels of a 1080-line frame). Kept until the next call.
    const QImage& screenBackdrop(const AVFrame& shown, double amount, int width, int height);
    // Everything over the canvas: the screen picture (privacy regions burnt in) with its
    // corners, then the camera bubble.
    void drawLayers(const Target& target, const QImage& background, const AVFrame* shown, const AVFrame* camera,
                    const CameraBackgroundEffect* cameraBackground, const QImage* personMask,
                    const FrameLayout& layout, bool fillFrame);
    void drawScreen(const Target& target, const AVFrame& shown, const FrameLayout& layout, bool fillFrame);
    void roundCorners(const Target& target, const QImage& background, const FrameLayout& layout);
    void drawBubble(const Target& target, const AVFrame& camera, const CameraBackgroundEffect* cameraBackground,
                    const QImage* personMask, const Rect& rect, CameraShape shape);
    std::optional<FrameLayer> cursorLayer(QSize frameSize, const CursorOverlayRenderer::ArrowAsset& arrow,
                                          Point position, const std::vector<CursorClickHighlightInstance>& highlights,
                                          bool drawHighlights, const FrameLayout& layout);

    // A frame of the output size with undefined pixels, reusing the memory of one the
    // encoder has let go of.
    QImage frameImage(int width, int height);

    static constexpr int poolLimit = 24;  // frames of the pool in use at once; beyond it, fresh memory
    RegionWork regionWork = RegionWork::bgra;
    std::unique_ptr<FramePool> pool;
    std::unique_ptr<EncoderPicturePool> picturePool;
    MaskCache maskCache;
    PictureScaler screenScaler;
    PrivacyCanvas privacyCanvas;  // the screen picture with its privacy regions, kept from frame to frame
    PictureScaler cameraScaler;
    // A blurred background: the screen picture made small, blurred, and drawn at the frame's size.
    PictureScaler backdropScaler;
    QImage backdropSmall;
    QImage backdrop;
    GaussianBlur::Workspace backdropBlur;
    // Background pixels outside the rounded corners, for the current corner mask.
    QImage cornerPatch;
    qint64 cornerPatchBackgroundKey = 0;
    qint64 cornerPatchMaskKey = 0;
};

}  // namespace brivel
