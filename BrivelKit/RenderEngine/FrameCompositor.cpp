/*
 * Composes each output video frame: a canvas background or a blurred copy of the screen, the
 * screen picture with privacy regions burnt in, scaled, zoomed and clipped to the video rectangle
 * with rounded corners, then the camera bubble with an optional background effect, and separately
 * a cursor layer with click ripples. Every drawing step writes through Target, which holds either
 * a QImage painted with Qt or an AVFrame in the encoder's format written by
 * EncoderPicture::drawOver. compose builds a QImage frame. composePicture copies a prebuilt
 * encoder-format background picture and returns null when it cannot use one. Masks, the blurred
 * backdrop, the corner patch, the scalers and the picture pool are members kept between frames and
 * rebuilt only when their size or key changes.
 */
#include "RenderEngine/FrameCompositor.h"

#include "EditModel/CursorArrow.h"
#include "EditModel/ProjectLimits.h"
#include "RenderEngine/CameraEffectCompositor.h"
#include "RenderEngine/CameraPictureFilter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brivel {

namespace {

// A pixel coordinate as an int. Coordinates far outside any frame are held at a
// bound first, so a rectangle sized from a document never overflows the conversion.
int pixel(double coordinate) {
    // The bound is 2^24, well inside int. A NaN becomes 0, and for example 1e12 becomes 16777216,
    // so the cast never overflows.
    constexpr double bound = 1 << 24;
    if (std::isnan(coordinate)) return 0;
    return static_cast<int>(std::clamp(coordinate, -bound, bound));
}

// The whole pixels a rectangle touches.
QRect outerPixels(const Rect& r) {
    // Edges go outward: x from 10.2 with width 5.5 gives pixels 10 up to 16 (ceil of 15.7), a
    // width of 6.
    const int x0 = pixel(std::floor(r.minX()));
    const int y0 = pixel(std::floor(r.minY()));
    const int x1 = pixel(std::ceil(r.maxX()));
    const int y1 = pixel(std::ceil(r.maxY()));
    // Each side is at least one pixel, so a zero-sized rectangle still gives a 1×1 area.
    return QRect(x0, y0, std::max(x1 - x0, 1), std::max(y1 - y0, 1));
}

// The pixels whose centres a rectangle covers (edges rounded to the nearest pixel).
QRect roundedPixels(const Rect& r) {
    // Unlike outerPixels this may give an empty rectangle: x from 10.6 to 10.9 rounds to 11 and
    // 11, a width of 0.
    const int x0 = pixel(std::round(r.minX()));
    const int y0 = pixel(std::round(r.minY()));
    const int x1 = pixel(std::round(r.maxX()));
    const int y1 = pixel(std::round(r.maxY()));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

bool finiteRect(const Rect& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

bool anyActive(const std::vector<PrivacyRegion>& regions, double t) {
    // A region is active from its start, inclusive, up to its end, exclusive. A region without an
    // end stays active from its start on.
    for (const PrivacyRegion& region : regions)
        if (region.start <= t && (!region.end || t < *region.end)) return true;
    return false;
}

MaskCache::Mask drawMask(const Rect& rect, const std::function<void(QPainter&)>& draw) {
    MaskCache::Mask mask;
    // A non-finite rectangle gives a mask with a null image, which every caller checks before use.
    if (!finiteRect(rect)) return mask;
    const QRect pixels = outerPixels(rect);
    mask.origin = pixels.topLeft();
    mask.image = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
    mask.image.fill(Qt::transparent);
    QPainter painter(&mask.image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shapes are drawn in frame coordinates. The image covers only the rectangle's outer pixels,
    // and its alpha is the shape's anti-aliased coverage.
    painter.translate(-pixels.x(), -pixels.y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    draw(painter);
    return mask;
}

}  // namespace

MaskCache::Mask MaskCache::roundedRectMask(const Rect& rect, double radius) {
    return drawMask(rect, [&](QPainter& p) {
        const QRectF r(rect.x, rect.y, rect.width, rect.height);
        // A zero or negative radius draws a plain rectangle.
        if (radius > 0) {
            p.drawRoundedRect(r, radius, radius);
        } else {
            p.drawRect(r);
        }
    });
}

MaskCache::Mask MaskCache::shapeMask(const Rect& rect, CameraShape shape) {
    return drawMask(rect, [&](QPainter& p) {
        const QRectF r(rect.x, rect.y, rect.width, rect.height);
        switch (shape) {
        case CameraShape::circle:
            p.drawEllipse(r);
            break;
        case CameraShape::rounded: {
            // The rounded shape's corner radius is a fifth of the shorter side: a 200×150 bubble
            // has corners of radius 30.
            const double radius = 0.2 * std::min(rect.width, rect.height);
            p.drawRoundedRect(r, radius, radius);
            break;
        }
        case CameraShape::square:
            p.drawRect(r);
            break;
        }
    });
}

// True only when every pixel of area lies fully inside the rounded mask, so cursorLayer may skip
// clipping. For a 100×100 mask at 0,0 with radius 10 the corner squares have side 12 (0–11 and
// 88–99), so an area at 20,20 of size 20×20 is covered.
bool MaskCache::coversFully(const Rect& rect, double radius, const QRect& area) {
    if (!finiteRect(rect) || !std::isfinite(radius) || area.isEmpty()) return false;
    // The mask's outermost pixels may be cut by the rectangle's edges, and its corners are
    // rounded within squares of this side (as the corners are redrawn from it).
    const QRect pixels = outerPixels(rect);
    if (!pixels.adjusted(1, 1, -1, -1).contains(area)) return false;
    // Capping the radius at width plus height keeps a huge radius from overflowing the int. The
    // extra 2 takes in the anti-aliased pixels beside the curve, the same side roundCorners
    // redraws.
    const int side = static_cast<int>(std::ceil(std::min(radius, double(pixels.width() + pixels.height())))) + 2;
    const int right = pixels.right() - side + 1, bottom = pixels.bottom() - side + 1;
    for (const QPoint corner : {pixels.topLeft(), QPoint(right, pixels.top()), QPoint(pixels.left(), bottom),
                                QPoint(right, bottom)})
        if (QRect(corner, QSize(side, side)).intersects(area)) return false;
    return true;
}

const MaskCache::Mask& MaskCache::cornerMask(const Rect& rect, double radius) {
    // Only the last mask is kept, keyed on the exact rectangle and radius. A new key overwrites
    // the member, so a returned reference holds the new mask after the next call with another key.
    if (cornerKeyRect == rect && cornerKeyRadius == radius) return corner;
    corner = roundedRectMask(rect, radius);
    cornerKeyRect = rect;
    cornerKeyRadius = radius;
    ++drawn;
    return corner;
}

const MaskCache::Mask& MaskCache::bubbleMask(const Rect& rect, CameraShape shape) {
    if (bubbleKeyRect == rect && bubbleKeyShape == shape) return bubble;
    bubble = shapeMask(rect, shape);
    bubbleKeyRect = rect;
    bubbleKeyShape = shape;
    // drawn counts each time a mask is redrawn.
    ++drawn;
    return bubble;
}

CursorOverlayRenderer::ArrowAsset CursorOverlayRenderer::makeArrowAsset(double size) {
    ArrowAsset asset;
    // A cursor larger than any frame shows nothing more: its picture is held to that size.
    if (size > ProjectLimits::maximumFrameSide) size = ProjectLimits::maximumFrameSide;
    const std::vector<Point> outline = CursorArrow::path(size);
    // A path of fewer than three points, or a size that is not positive and finite, gives a 1×1
    // transparent picture with the default tip offset.
    if (outline.size() < 3 || !(size > 0) || !std::isfinite(size)) {
        asset.image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        asset.image.fill(Qt::transparent);
        return asset;
    }
    QPainterPath path;
    path.moveTo(outline[0].x, outline[0].y);
    for (std::size_t i = 1; i < outline.size(); ++i) path.lineTo(outline[i].x, outline[i].y);
    path.closeSubpath();
    const QRectF bounds = path.boundingRect();
    const double line = std::max(size * 0.06, 1.0);
    // The image is the path's bounds plus one line width on every side, so the stroke, half of
    // which lies outside the path, is never cut. At size 20 the line is 1.2, and bounds of 12×20
    // give a 15×23 image.
    const int width = std::max(static_cast<int>(std::ceil(bounds.width() + 2 * line)), 1);
    const int height = std::max(static_cast<int>(std::ceil(bounds.height() + 2 * line)), 1);
    asset.image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    asset.image.fill(Qt::transparent);
    // tipOffset is where the outline's origin (0,0) lands in the image; callers place the image so
    // this point falls on the cursor position.
    asset.tipOffset = QPointF(line - bounds.left(), line - bounds.top());
    QPainter painter(&asset.image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(asset.tipOffset);
    painter.fillPath(path, Qt::white);
    painter.strokePath(path, QPen(Qt::black, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    return asset;
}

// Maps a fraction of the screen picture to frame pixels about the video rectangle's centre, scaled
// by the zoom and shifted by the zoom offset. With a 1920×1080 rectangle at 0,0, zoom 2 and no
// offset, fraction (0.75, 0.5) maps to (1920, 540).
Point FrameCompositor::screenPoint(Point fraction, const FrameLayout& layout) {
    const Rect& r = layout.videoRect;
    return {layout.zoomOffset.x + r.midX() + layout.zoomScale * (fraction.x - 0.5) * r.width,
            layout.zoomOffset.y + r.midY() + layout.zoomScale * (fraction.y - 0.5) * r.height};
}

QRect FrameCompositor::Target::rect() const {
    // A Target holds either an image or a picture; with no image it uses the picture's size.
    return image ? image->rect() : QRect(0, 0, picture->width, picture->height);
}

void FrameCompositor::Target::draw(const QImage& layer, QPoint at, QRect from) const {
    if (image) {
        // The temporary painter ends at the end of the statement, so every draw is finished when
        // this returns.
        QPainter(image).drawImage(at, layer, from);
    } else {
        EncoderPicture::drawOver(*picture, layer, at, from);
    }
}

void FrameCompositor::drawLayer(QImage& frame, const FrameLayer& layer) {
    Target{&frame, nullptr}.draw(layer.image, layer.origin, layer.image.rect());
}

void FrameCompositor::drawLayer(AVFrame& picture, const FrameLayer& layer) {
    Target{nullptr, &picture}.draw(layer.image, layer.origin, layer.image.rect());
}

bool FrameCompositor::screenCovers(const AVFrame* screen, const FrameLayout& layout, bool fillFrame, int width,
                                   int height) {
    // The screen covers every pixel only when the video rectangle is the whole frame, has no
    // rounded corners, and the picture either fills it or has the frame's aspect within 0.001.
    if (!screen || layout.videoRect != Rect{0, 0, double(width), double(height)} || layout.cornerRadius != 0)
        return false;
    // A 1920×1080 screen on a 1280×720 output matches (1.7778 both), while a 1440×900 one (1.6)
    // does not. The max keeps a zero height from dividing by zero.
    const double aspect = double(screen->width) / std::max(screen->height, 1);
    return fillFrame || std::abs(aspect - double(width) / height) < 0.001;
}

QImage FrameCompositor::compose(const CanvasBackground& background, const AVFrame* screen,
                                const std::vector<PrivacyRegion>& privacyRegions, double sourceTime,
                                const AVFrame* camera, const CameraBackgroundEffect* cameraBackground,
                                const QImage* personMask, const FrameLayout& layout, bool fillFrame, int outputWidth,
                                int outputHeight) {
    const int W = std::max(outputWidth, 1);
    const int H = std::max(outputHeight, 1);
    QImage frame = frameImage(W, H);
    const AVFrame* shown =
        screen ? withPrivacy(*screen, privacyRegions, sourceTime, regionWork == RegionWork::inPicture) : nullptr;
    const bool covered = screenCovers(screen, layout, fillFrame, W, H);
    // The blurred backdrop is used only when a blur is set, a screen is shown and the screen
    // leaves part of the frame open; otherwise the background picture is used.
    const QImage& canvas = background.screenBlur && shown && !covered
                               ? screenBackdrop(*shown, *background.screenBlur, W, H)
                               : background.picture;
    // No fill is needed: the screen is drawn over all of it.
    if (covered) {
        // The screen picture is drawn over every pixel.
    } else if (canvas.size() == QSize(W, H) && canvas.format() == QImage::Format_ARGB32_Premultiplied &&
               canvas.bytesPerLine() == frame.bytesPerLine()) {
        // A canvas with the frame's size, format and row stride is copied as one block.
        std::memcpy(frame.bits(), canvas.constBits(), static_cast<std::size_t>(frame.sizeInBytes()));
    } else {
        // Any other canvas is painted over black, so pixels the canvas leaves uncovered or
        // transparent end up black.
        frame.fill(Qt::black);
        QPainter(&frame).drawImage(0, 0, canvas);
    }
    drawLayers({&frame, nullptr}, canvas, shown, camera, cameraBackground, personMask, layout, fillFrame);
    return frame;
}

VideoFramePtr FrameCompositor::composePicture(const CanvasBackground& background, const AVFrame& backgroundPicture,
                                              const AVFrame* screen, const std::vector<PrivacyRegion>& privacyRegions,
                                              double sourceTime, const AVFrame* camera,
                                              const CameraBackgroundEffect* cameraBackground,
                                              const QImage* personMask, const FrameLayout& layout, bool fillFrame,
                                              int outputWidth, int outputHeight) {
    // Null whenever the prebuilt picture cannot serve: fill mode, a screen blur, a non-positive
    // size, or a background not in the encoder's format at exactly the output size.
    if (fillFrame || background.screenBlur || outputWidth <= 0 || outputHeight <= 0 ||
        backgroundPicture.format != EncoderPicture::format || backgroundPicture.width != outputWidth ||
        backgroundPicture.height != outputHeight)
        return nullptr;
    // The pool is rebuilt only when the output size changes.
    if (!picturePool || picturePool->width() != outputWidth || picturePool->height() != outputHeight)
        picturePool = std::make_unique<EncoderPicturePool>(outputWidth, outputHeight);
    VideoFramePtr picture = picturePool->allocate();
    if (!picture) return nullptr;
    // The background is copied only where the screen will not overwrite every pixel.
    if (!screenCovers(screen, layout, fillFrame, outputWidth, outputHeight) &&
        av_frame_copy(picture.get(), &backgroundPicture) < 0)
        return nullptr;
    const AVFrame* shown = screen ? withPrivacy(*screen, privacyRegions, sourceTime, true) : nullptr;
    drawLayers({nullptr, picture.get()}, background.picture, shown, camera, cameraBackground, personMask, layout,
               fillFrame);
    return picture;
}

void FrameCompositor::drawLayers(const Target& target, const QImage& background, const AVFrame* shown,
                                 const AVFrame* camera, const CameraBackgroundEffect* cameraBackground,
                                 const QImage* personMask, const FrameLayout& layout, bool fillFrame) {
    // Corners are rounded only when a screen is drawn, and the bubble is drawn last, over the
    // screen and its corners.
    if (shown) {
        drawScreen(target, *shown, layout, fillFrame);
        if (layout.cornerRadius > 0) roundCorners(target, background, layout);
    }
    if (camera && layout.bubbleRect && layout.bubbleShape)
        drawBubble(target, *camera, cameraBackground, personMask, *layout.bubbleRect, *layout.bubbleShape);
}

const AVFrame* FrameCompositor::withPrivacy(const AVFrame& screen, const std::vector<PrivacyRegion>& privacyRegions,
                                            double sourceTime, bool planar) {
    // With no region active at this moment, the screen frame itself is returned.
    if (privacyRegions.empty() || !anyActive(privacyRegions, sourceTime)) return &screen;
    // Regions are burnt in at the picture's own resolution, before any scaling: in the
    // picture's own format where that is the encoder's, which is then read as it is.
    const AVFrame* shown = planar ? privacyCanvas.drawPlanar(screen, privacyRegions, sourceTime) : nullptr;
    // When the planar drawing is not asked for or gives nothing, the regions are drawn on a
    // converted copy instead.
    return shown ? shown : privacyCanvas.draw(screen, privacyRegions, sourceTime);
}

const QImage& FrameCompositor::screenBackdrop(const AVFrame& shown, double amount, int width, int height) {
    if (backdrop.size() != QSize(width, height)) backdrop = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    // This makes roundCorners rebuild its corner patch from the backdrop drawn here rather than
    // reuse an earlier frame's.
    cornerPatchBackgroundKey = 0;  // the corners blend in this frame's backdrop
    const double pw = shown.width, ph = shown.height;
    // The blur amount is scaled to the output height: 20 at 720 rows gives sigma 13.33, capped by
    // GaussianBlur's limit for this size.
    const double sigma = std::min(amount * height / 1080.0, GaussianBlur::maximumSigma(QSize(width, height)));
    // A screen without pixels, like a scaler failure below, gives a flat dark grey backdrop.
    if (!(pw > 0 && ph > 0)) {
        backdrop.fill(QColor(20, 20, 24));
        return backdrop;
    }
    // The blur is worked on a picture smaller by a factor that keeps a few pixels of blur
    // there: drawn back at the frame's size it is as smooth, at a fraction of the work.
    const int factor = std::clamp(static_cast<int>(sigma / 2.5), 1, 16);
    // Rounding up keeps the small picture covering the whole frame when drawn back.
    const QSize small((width + factor - 1) / factor, (height + factor - 1) / factor);
    if (backdropSmall.size() != small) backdropSmall = QImage(small, QImage::Format_ARGB32_Premultiplied);
    // The picture fills the canvas, centred; what overflows is cut.
    const double s = std::max(width / pw, height / ph);
    // A 1440×900 screen on a 1920×1080 frame gives s = 1.333 and a source 1440 wide and 810 high,
    // 45 rows down from the top.
    const Rect source{(pw - width / s) / 2, (ph - height / s) / 2, width / s, height / s};
    if (!backdropScaler.draw(shown, source, backdropSmall, backdropSmall.rect())) {
        backdrop.fill(QColor(20, 20, 24));
        return backdrop;
    }
    GaussianBlur::blur(backdropSmall, backdropSmall.rect(), sigma / factor, backdropSmall,
                       GaussianBlur::Compose::replace, backdropBlur);
    QPainter painter(&backdrop);
    // Source mode replaces every pixel, and smoothing is used only when the small picture is
    // enlarged.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, factor > 1);
    painter.drawImage(QRectF(0, 0, width, height), backdropSmall, QRectF(backdropSmall.rect()));
    return backdrop;
}

QImage FrameCompositor::frameImage(int width, int height) {
    // When the pool gives no frame, a plain image is made instead.
    if (VideoFramePtr frame = FramePool::allocate(pool, width, height, poolLimit)) {
        // Released from its handle so the frame lives as long as the image that points at its
        // data. The cleanup function frees it when the image's last copy goes.
        AVFrame* owned = frame.release();
        // The image owns the pooled frame: when its last copy goes (on the encoder's
        // thread, typically) the frame's memory returns to the pool.
        return QImage(
            owned->data[0], width, height, owned->linesize[0], QImage::Format_ARGB32_Premultiplied,
            [](void* f) {
                AVFrame* frame = static_cast<AVFrame*>(f);
                av_frame_free(&frame);
            },
            owned);
    }
    return QImage(width, height, QImage::Format_ARGB32_Premultiplied);
}

void FrameCompositor::drawScreen(const Target& frame, const AVFrame& shown, const FrameLayout& layout, bool fillFrame) {
    const double pw = shown.width, ph = shown.height;
    const Rect& R = layout.videoRect;
    // A picture without pixels, or a video rectangle that is empty or not finite, draws nothing.
    if (!(pw > 0 && ph > 0) || !finiteRect(R) || !(R.width > 0 && R.height > 0)) return;
    // Fill mode covers the rectangle and may cut the picture; otherwise the picture fits inside
    // it. A zoom that is not positive and finite counts as 1, and a non-finite offset as 0.
    const double s = fillFrame ? std::max(R.width / pw, R.height / ph) : std::min(R.width / pw, R.height / ph);
    const double z = std::isfinite(layout.zoomScale) && layout.zoomScale > 0 ? layout.zoomScale : 1;
    const double w = pw * s * z, h = ph * s * z;
    const double cx = R.midX(), cy = R.midY();
    const Rect zoomed{cx - w / 2 + (std::isfinite(layout.zoomOffset.x) ? layout.zoomOffset.x : 0),
                      cy - h / 2 + (std::isfinite(layout.zoomOffset.y) ? layout.zoomOffset.y : 0), w, h};
    const std::optional<Rect> visible = zoomed.intersection(R);
    if (!visible) return;
    const QRect target = roundedPixels(*visible).intersected(frame.rect());
    if (target.isEmpty()) return;
    // The source is worked back from the whole target pixels, so scaling lines up with the grid. A
    // 1920×1080 screen in a 1280×720 rectangle at zoom 2 gives zoomed at (−640, −360) sized
    // 2560×1440, and a source at (480, 270) sized 960×540, the centre of the picture.
    const Rect source{(target.x() - zoomed.x) / w * pw, (target.y() - zoomed.y) / h * ph, target.width() / w * pw,
                      target.height() / h * ph};

    const bool drawn = frame.image ? screenScaler.draw(shown, source, *frame.image, target)
                                   : screenScaler.draw(shown, source, *frame.picture, target);
    // A camera picture that is the whole video is cleaned up as drawn.
    if (drawn && fillFrame && frame.image) CameraPictureFilter::apply(*frame.image, target);
}

// Puts back the canvas where the rounded mask leaves the screen transparent. The patch is the
// background under the mask with the mask's coverage cut out, so its alpha is one minus coverage.
void FrameCompositor::roundCorners(const Target& frame, const QImage& background, const FrameLayout& layout) {
    const MaskCache::Mask& mask = maskCache.cornerMask(layout.videoRect, layout.cornerRadius);
    if (mask.image.isNull()) return;
    // Outside the rounded corners the canvas shows again: blend the background back in
    // there, weighted by the mask's missing coverage.
    if (cornerPatchMaskKey != mask.image.cacheKey() || cornerPatchBackgroundKey != background.cacheKey()) {
        cornerPatch = QImage(mask.image.size(), QImage::Format_ARGB32_Premultiplied);
        cornerPatch.fill(Qt::transparent);
        QPainter painter(&cornerPatch);
        painter.drawImage(QPoint(0, 0), background, QRect(mask.origin, mask.image.size()));
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.drawImage(0, 0, mask.image);
        painter.end();
        cornerPatchMaskKey = mask.image.cacheKey();
        cornerPatchBackgroundKey = background.cacheKey();
    }
    // Only the four corner squares and the one-pixel edges are drawn, since elsewhere the mask is
    // opaque and the patch transparent. A 1002×602 patch with radius 10 gives side 12, right 990
    // and bottom 590.
    const int side = std::min({static_cast<int>(std::ceil(layout.cornerRadius)) + 2, cornerPatch.width(),
                               cornerPatch.height()});
    const int right = cornerPatch.width() - side, bottom = cornerPatch.height() - side;
    std::vector<QRect> parts;
    for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
        parts.emplace_back(corner, QSize(side, side));
    // The edges between the corners: anti-aliased rows and columns of the mask.
    parts.emplace_back(side, 0, right - side, 1);
    // The bottom edge row is bottom + side − 1, the patch's last row (601 in that example); the
    // right column is found likewise.
    parts.emplace_back(side, bottom + side - 1, right - side, 1);
    parts.emplace_back(0, side, 1, bottom - side);
    parts.emplace_back(right + side - 1, side, 1, bottom - side);
    for (const QRect& part : parts) frame.draw(cornerPatch, mask.origin + part.topLeft(), part);
}

void FrameCompositor::drawBubble(const Target& frame, const AVFrame& camera, const CameraBackgroundEffect* cameraBackground,
                                 const QImage* personMask, const Rect& rect, CameraShape shape) {
    // An empty or non-finite bubble, a null mask or a camera picture without pixels draws nothing.
    if (!finiteRect(rect) || !(rect.width > 0 && rect.height > 0)) return;
    const MaskCache::Mask& mask = maskCache.bubbleMask(rect, shape);
    if (mask.image.isNull()) return;
    const double pw = camera.width, ph = camera.height;
    if (!(pw > 0 && ph > 0)) return;
    // Fill the mask's pixel grid: the picture is scaled to cover the bubble and centred on it.
    const QRect pixels(mask.origin, mask.image.size());
    const double s = std::max(rect.width / pw, rect.height / ph);
    // A 1280×720 camera in a 200×200 bubble gives s = 0.2778 and a picture 355.6 wide, so the
    // bubble shows the central 720×720 of the camera picture.
    const double left = rect.midX() - pw * s / 2, top = rect.midY() - ph * s / 2;
    const auto sourceOf = [&](const QRect& area) {
        // Maps frame pixels back to camera picture coordinates.
        return Rect{(area.x() - left) / s, (area.y() - top) / s, area.width() / s, area.height() / s};
    };
    QImage layer;
    if (cameraBackground && personMask && !personMask->isNull()) {
        // The effect is worked at the bubble's size rather than the camera's: the picture
        // and the mask scaled alike, the blur's radius with them, and as much of the
        // picture around the bubble as the blur reaches, so its edges come out as they
        // would on the whole picture. (Without a mask the picture shows as recorded.)
        const CameraBackgroundEffect::Blur* blur = cameraBackground->asBlur();
        // The reach is three blur sigmas at the bubble's scale, rounded up. Other effects add no
        // margin.
        const int reach = blur ? static_cast<int>(std::ceil(3 * CameraEffectCompositor::blurSigma(blur->intensity) * s)) : 0;
        const QRect picture = outerPixels(Rect{left, top, pw * s, ph * s});
        // The working area is the bubble grown by the reach, kept to the scaled picture, yet never
        // smaller than the bubble.
        const QRect area = pixels.adjusted(-reach, -reach, reach, reach).intersected(picture).united(pixels);
        const Rect source = sourceOf(area);
        QImage scaled(area.size(), QImage::Format_ARGB32_Premultiplied);
        // If the camera picture cannot be scaled, no bubble is drawn.
        if (!cameraScaler.draw(camera, source, scaled, scaled.rect())) return;
        // The same source area is taken from the person mask, scaled from camera to mask size; the
        // weights are stretched to the area ignoring aspect.
        const double mx = personMask->width() / pw, my = personMask->height() / ph;
        const QRect maskArea = outerPixels(Rect{source.x * mx, source.y * my, source.width * mx, source.height * my})
                                   .intersected(personMask->rect());
        if (!maskArea.isEmpty()) {
            const QImage weights = personMask->copy(maskArea).scaled(area.size(), Qt::IgnoreAspectRatio,
                                                                      Qt::SmoothTransformation);
            const CameraBackgroundEffect effect =
                blur ? CameraBackgroundEffect::blur(blur->intensity * s) : *cameraBackground;
            // When the mask area is empty, the camera is shown unchanged.
            scaled = CameraEffectCompositor::apply(effect, scaled, &weights);
        }
        // The bubble's own pixels are cut back out of the larger area.
        layer = scaled.copy(pixels.translated(-area.topLeft()));
    } else {
        layer = QImage(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        if (!cameraScaler.draw(camera, sourceOf(pixels), layer, layer.rect())) return;
    }
    QPainter painter(&layer);
    // Destination-in keeps the camera only where the bubble shape covers it, with anti-aliased
    // edges.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, mask.image);
    painter.end();
    frame.draw(layer, pixels.topLeft(), layer.rect());
}

void FrameCompositor::drawCursor(QImage& frame, const CursorOverlayRenderer::ArrowAsset& arrow, Point position,
                                 const std::vector<CursorClickHighlightInstance>& highlights, bool drawHighlights,
                                 const FrameLayout& layout) {
    if (const std::optional<FrameLayer> layer =
            cursorLayer(frame.size(), arrow, position, highlights, drawHighlights, layout))
        drawLayer(frame, *layer);
}

void FrameCompositor::drawCursor(AVFrame& picture, const CursorOverlayRenderer::ArrowAsset& arrow, Point position,
                                 const std::vector<CursorClickHighlightInstance>& highlights, bool drawHighlights,
                                 const FrameLayout& layout) {
    if (const std::optional<FrameLayer> layer =
            cursorLayer(QSize(picture.width, picture.height), arrow, position, highlights, drawHighlights, layout))
        drawLayer(picture, *layer);
}

// Builds a layer only as large as the arrow and its ripples, cut to the video rectangle's outer
// pixels and the frame, so the draw touches few pixels. Returns nothing when the rectangle or tip
// is not finite or nothing remains inside.
std::optional<FrameLayer> FrameCompositor::cursorLayer(QSize frameSize, const CursorOverlayRenderer::ArrowAsset& arrow,
                                                       Point position,
                                                       const std::vector<CursorClickHighlightInstance>& highlights,
                                                       bool drawHighlights, const FrameLayout& layout) {
    const Rect& R = layout.videoRect;
    if (!finiteRect(R) || !(R.width > 0 && R.height > 0)) return std::nullopt;
    const Point tip = screenPoint(position, layout);
    if (!std::isfinite(tip.x) || !std::isfinite(tip.y)) return std::nullopt;

    struct Ripple {
        Point centre;
        double radius, alpha;
    };
    std::vector<Ripple> ripples;
    QRectF bounds(tip.x - arrow.tipOffset.x(), tip.y - arrow.tipOffset.y(), arrow.image.width(), arrow.image.height());
    if (drawHighlights) {
        for (const CursorClickHighlightInstance& h : highlights) {
            // Ripples with no positive radius or alpha are skipped. Alpha is capped at 1, and the
            // radius is in frame pixels, unchanged by the zoom.
            if (!(h.radius > 0 && h.alpha > 0)) continue;
            const Point centre = screenPoint({h.x, h.y}, layout);
            ripples.push_back({centre, h.radius, std::min(h.alpha, 1.0)});
            bounds |= QRectF(centre.x - h.radius, centre.y - h.radius, 2 * h.radius, 2 * h.radius);
        }
    }
    // Aligned rounding goes outward, so no anti-aliased edge of the arrow or a ripple is lost.
    const QRect clip = bounds.toAlignedRect().intersected(outerPixels(R)).intersected(QRect(QPoint(0, 0), frameSize));
    if (clip.isEmpty()) return std::nullopt;

    QImage layer(clip.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-clip.x(), -clip.y());
    painter.setPen(Qt::NoPen);
    // Ripples are painted first so the arrow lies over them.
    for (const Ripple& r : ripples) {
        QColor colour = CursorOverlayRenderer::accentColor();
        colour.setAlphaF(float(r.alpha));
        painter.setBrush(colour);
        painter.drawEllipse(QPointF(r.centre.x, r.centre.y), r.radius, r.radius);
    }
    painter.drawImage(QPointF(tip.x - arrow.tipOffset.x(), tip.y - arrow.tipOffset.y()), arrow.image);
    // Nothing of the cursor shows outside the (rounded) video rectangle. The mask covers
    // every pixel away from its edges and corners: the cursor is cut only where it reaches them.
    const double radius = std::max(layout.cornerRadius, 0.0);
    if (!MaskCache::coversFully(R, radius, clip)) {
        const MaskCache::Mask& mask = maskCache.cornerMask(R, radius);
        painter.resetTransform();
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QImage coverage(clip.size(), QImage::Format_ARGB32_Premultiplied);
        coverage.fill(Qt::transparent);
        // The mask is drawn at its place relative to the layer; whatever lies outside its image
        // stays transparent and is cut away.
        QPainter(&coverage).drawImage(mask.origin - clip.topLeft(), mask.image);
        painter.drawImage(0, 0, coverage);
    }
    painter.end();
    return FrameLayer{layer, clip.topLeft()};
}

}  // namespace brivel
