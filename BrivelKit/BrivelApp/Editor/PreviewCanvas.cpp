/*
 * Shows the player's current picture in a Qt Quick item, with captions drawn onto it and corners
 * rounded in the scene graph. Setting the editor, player or transcription model rewires
 * connections so that edit, playhead, frame and transcription-phase changes all run refresh.
 * refresh picks a picture, adds the cached caption and schedules a repaint only when the picture
 * differs; updatePaintNode then builds or reuses a PictureNode on the render thread. The item also
 * reports its size in device pixels to the player and maps drags and taps to percent coordinates
 * for the camera bubble and zoom creation. It also tells the player once a window frame holding
 * the first picture has been swapped.
 */
#include "PreviewCanvas.h"

#include "EditModel/CameraLayerLogic.h"
#include "EditModel/Timeline.h"
#include "RenderEngine/FrameCompositor.h"
#include "RenderEngine/FrameLayout.h"
#include "EditModel/CaptionCue.h"

#include "BrivelApp/AppCore/TimingMark.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <algorithm>
#include <array>
#include <cmath>

namespace brivel {

namespace {

// The picture in the scene graph: its texture, drawn in up to three bands that leave out the
// corners, and the four corners as small pictures of their own, rounded with antialiasing.
class PictureNode : public QSGNode {
public:
    // The three bands and the four corners, in that order.
    static constexpr int parts = 7;

    // The image nodes are made with setOwnsTexture(false), so the textures belong to this node's
    // members. Those members are destroyed only after this body has run.
    ~PictureNode() override {
        // The nodes draw with the textures: they go first.
        while (QSGNode* child = firstChild()) {
            removeChildNode(child);
            delete child;
        }
    }

    // The radius starts at -1 and the radius passed in is never below 0, so a fresh node never
    // matches and is always built.
    bool shows(const QImage& picture, const QRectF& area, double cornerRadius) const {
        return picture.cacheKey() == pictureKey && area == target && cornerRadius == radius;
    }

    // The nodes are made once and changed in place from then on: a node added beneath one already
    // on show is drawn by the software renderer without the item's place (at the window's corner).
    void build(QQuickWindow& window, const QImage& picture, const QRectF& area, double cornerRadius) {
        pictureKey = picture.cacheKey();
        target = area;
        radius = cornerRadius;
        // The composed picture is opaque (its background fills it): it is drawn without blending.
        std::unique_ptr<QSGTexture> made(window.createTextureFromImage(picture));
        // When no texture can be made, the children keep whatever they drew before.
        if (!made) return;
        if (childCount() != parts) {
            for (int i = 0; i < parts; ++i) {
                QSGImageNode* node = window.createImageNode();
                node->setOwnsTexture(false);
                node->setFiltering(QSGTexture::Linear);
                appendChildNode(node);
            }
        }
        // Maps a rectangle in item coordinates to the picture's pixels. With area (10,20,100,50)
        // and a 200x100 picture, part (20,20,10,50) maps to source (20,0,20,100).
        const QSizeF pixels = picture.size();
        const auto sourceOf = [&](const QRectF& part) {
            return QRectF((part.x() - area.x()) / area.width() * pixels.width(),
                          (part.y() - area.y()) / area.height() * pixels.height(),
                          part.width() / area.width() * pixels.width(), part.height() / area.height() * pixels.height());
        };
        const double r = cornerRadius;
        // With r=8 on a 100-wide area, the centre band starts at x+8, is 84 wide and full height,
        // and the side bands are 8 wide and h-16 tall. With no radius, the whole area is one band
        // and the other two are empty.
        const QRectF bands[3] = {r <= 0 ? area : QRectF(area.x() + r, area.y(), area.width() - 2 * r, area.height()),
                                 r <= 0 ? QRectF() : QRectF(area.x(), area.y() + r, r, area.height() - 2 * r),
                                 r <= 0 ? QRectF() : QRectF(area.right() - r, area.y() + r, r, area.height() - 2 * r)};
        auto* node = static_cast<QSGImageNode*>(firstChild());
        for (const QRectF& band : bands) {
            // An empty band gets an empty rect: it draws nothing but keeps its place among the
            // seven children.
            const bool drawn = band.width() > 0 && band.height() > 0;
            node->setTexture(made.get());
            node->setRect(drawn ? band : QRectF());
            node->setSourceRect(drawn ? sourceOf(band) : QRectF());
            node = static_cast<QSGImageNode*>(node->nextSibling());
        }
        const double ratio = window.effectiveDevicePixelRatio();
        // The corner bitmaps are made in device pixels, at least 1. For example, r=6 at ratio 2
        // gives 12.
        const int side = std::max(1, static_cast<int>(std::ceil(r * ratio)));
        std::array<std::unique_ptr<QSGTexture>, 4> madeCorners;
        int index = 0;
        for (const Qt::Corner corner : {Qt::TopLeftCorner, Qt::TopRightCorner, Qt::BottomLeftCorner, Qt::BottomRightCorner}) {
            QSGImageNode* cornerNode = node;
            node = static_cast<QSGImageNode*>(node->nextSibling());
            std::unique_ptr<QSGTexture>& cornerTexture = madeCorners[index++];
            // The hidden corner still points at the main texture, because the old corner textures
            // are freed when `corners` is replaced below.
            if (r <= 0) {
                cornerNode->setTexture(made.get());
                cornerNode->setRect(QRectF());
                continue;
            }
            const bool left = corner == Qt::TopLeftCorner || corner == Qt::BottomLeftCorner;
            const bool top = corner == Qt::TopLeftCorner || corner == Qt::TopRightCorner;
            // The r-by-r square at this corner, in item coordinates.
            const QRectF part(left ? area.x() : area.right() - r, top ? area.y() : area.bottom() - r, r, r);
            QImage rounded(side, side, QImage::Format_ARGB32_Premultiplied);
            rounded.fill(Qt::transparent);
            {
                QPainter painter(&rounded);
                painter.setRenderHint(QPainter::Antialiasing, true);
                painter.setPen(Qt::NoPen);
                painter.setBrush(Qt::white);
                // The quarter of a circle around the corner's inner point.
                painter.drawEllipse(QPointF(left ? side : 0, top ? side : 0), side, side);
                // SourceIn keeps the picture only where the ellipse was painted, so its
                // antialiased edge becomes the corner's alpha.
                painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
                painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                painter.drawImage(QRectF(0, 0, side, side), picture, sourceOf(part));
            }
            // Unlike the main texture, a corner has an alpha channel and is blended over what lies
            // behind it.
            cornerTexture.reset(window.createTextureFromImage(rounded, QQuickWindow::TextureHasAlphaChannel));
            cornerNode->setTexture(cornerTexture.get());
            cornerNode->setRect(part);
            cornerNode->setSourceRect(QRectF(0, 0, side, side));
        }
        // The nodes hold the new textures: the old ones go.
        texture = std::move(made);
        // Assigning releases the previous textures only now, after every node points at a new one.
        corners = std::move(madeCorners);
    }

private:
    // Owned here because the nodes do not own their textures.
    std::unique_ptr<QSGTexture> texture;
    std::array<std::unique_ptr<QSGTexture>, 4> corners;
    // What shows() compares against, so an unchanged picture, area and radius skip a rebuild.
    qint64 pictureKey = 0;
    QRectF target;
    double radius = -1;
};

// `rect` with its edges on whole device pixels, so the bands of a picture meet without seams.
QRectF onPixels(const QRectF& rect, qreal ratio) {
    // For example, at ratio 2, 10.3 becomes round(20.6)/2 = 10.5.
    const auto snap = [ratio](double v) { return std::round(v * ratio) / ratio; };
    return QRectF(QPointF(snap(rect.left()), snap(rect.top())), QPointF(snap(rect.right()), snap(rect.bottom())));
}

}  // namespace

// Without ItemHasContents, updatePaintNode is never called.
PreviewCanvas::PreviewCanvas(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents, true); }

// Each setter returns early on the same pointer, so connections are not rebuilt for nothing.
void PreviewCanvas::setEditor(EditorViewModel* model) {
    if (editorModel == model) return;
    editorModel = model;
    rewire();
}

void PreviewCanvas::setPlayer(PlayerController* controller) {
    if (playerController == controller) return;
    playerController = controller;
    rewire();
}

void PreviewCanvas::setTranscription(TranscriptionViewModel* model) {
    if (transcriber == model) return;
    transcriber = model;
    rewire();
}

// While exporting, bubbleRect is empty, so the QML inputs change and the picture is reconsidered.
void PreviewCanvas::setExporting(bool value) {
    if (exporting == value) return;
    exporting = value;
    emit inputsChanged();
    refresh();
}

// The radius is used only in updatePaintNode, so a repaint is enough and no new picture is picked.
void PreviewCanvas::setCornerRadius(double value) {
    if (radius == value) return;
    radius = value;
    emit inputsChanged();
    update();
}

// Every old connection is dropped first, so a replaced model or player no longer triggers refresh.
// The new player also learns the display size at once.
void PreviewCanvas::rewire() {
    for (const QMetaObject::Connection& c : connections) disconnect(c);
    connections.clear();
    if (editorModel) {
        connections.push_back(connect(editorModel, &EditorViewModel::stateChanged, this, &PreviewCanvas::refresh));
        connections.push_back(connect(editorModel, &EditorViewModel::playheadEditedChanged, this, &PreviewCanvas::refresh));
    }
    if (playerController)
        connections.push_back(connect(playerController, &PlayerController::frameChanged, this, &PreviewCanvas::refresh));
    if (transcriber)
        connections.push_back(connect(transcriber, &TranscriptionViewModel::phaseChanged, this, &PreviewCanvas::refresh));
    updateDisplaySize();
    emit inputsChanged();
    refresh();
}

// The repaint is scheduled only when the image's key or nullness differs, so a playhead move that
// leaves the same picture builds no textures.
void PreviewCanvas::refresh() {
    QImage next = pictureToShow();
    if (next.cacheKey() != shown.cacheKey() || next.isNull() != shown.isNull()) {
        shown = std::move(next);
        update();
    }
    emit pictureChanged();
}

// canvasRect and displaySize depend on the item's size, so both the player's picture size and the
// scene graph follow.
void PreviewCanvas::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    updateDisplaySize();
    update();
    emit geometryChangedForQml();
    emit pictureChanged();
}

void PreviewCanvas::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    // A new window or pixel ratio changes the display size in device pixels.
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) {
        updateDisplaySize();
        refresh();
    }
    // Made while the editor was still hidden, the first picture is on screen once it shows.
    if (change == ItemVisibleHasChanged && value.boolValue && !firstPictureInFrame) update();
}

// Letterboxes the output's aspect inside `area`. For 1920x1080 in 800x600, 800/600 < 1.78, so the
// canvas is 800x450 at y=75. A bad size, zero or NaN, gives the whole area with no negative sides.
QRectF PreviewCanvas::outputFrame(int manifestWidth, int manifestHeight, QSizeF area) {
    const double w = area.width();
    const double h = area.height();
    if (manifestWidth <= 0 || manifestHeight <= 0 || !(w > 0) || !(h > 0)) return QRectF(0, 0, std::max(w, 0.0), std::max(h, 0.0));
    const double aspect = double(manifestWidth) / manifestHeight;
    QSizeF canvas = w / h < aspect ? QSizeF(w, w / aspect) : QSizeF(aspect * h, h);
    return QRectF((w - canvas.width()) / 2, (h - canvas.height()) / 2, canvas.width(), canvas.height());
}

QRectF PreviewCanvas::canvasRect() const {
    if (!editorModel) return QRectF(0, 0, width(), height());
    return outputFrame(editorModel->manifest().width, editorModel->manifest().height, size());
}

// The playhead mapped through the cut list to time in the recording.
double PreviewCanvas::playheadSource() const {
    if (!editorModel) return 0;
    return Timeline::sourceTime(editorModel->playheadEdited(), editorModel->state().segments);
}

// The layout is computed at the canvas's rounded pixel size, at least 1 by 1, and scaled back to
// item coordinates. There is no bubble while exporting or when the camera layer is absent or
// disabled.
QRectF PreviewCanvas::bubbleRect() const {
    if (!editorModel || exporting) return {};
    const EditState& state = editorModel->state();
    if (!state.cameraLayer || !state.cameraLayer->enabled) return {};
    const QRectF canvas = canvasRect();
    const int w = std::max(1, int(std::lround(canvas.width())));
    const int h = std::max(1, int(std::lround(canvas.height())));
    const FrameLayout layout = LayoutMath::frameLayout(playheadSource(), state, w, h);
    if (!layout.bubbleRect) return {};
    const Rect& r = *layout.bubbleRect;
    return QRectF(canvas.x() + r.x * canvas.width() / w, canvas.y() + r.y * canvas.height() / h,
                  r.width * canvas.width() / w, r.height * canvas.height() / h);
}

// A non-empty bubbleRect means the camera layer is present, so its layout can be read here.
bool PreviewCanvas::bubbleDraggable() const {
    if (!editorModel || bubbleRect().isEmpty()) return false;
    return editorModel->state().cameraLayer->layout == CameraLayout::overlay;
}

// dx and dy are totals since the drag began, added to the position saved on the first call. On an
// 800-wide canvas, dx=80 moves x by 10 percent.
void PreviewCanvas::dragBubble(double dx, double dy) {
    if (!editorModel || !editorModel->state().cameraLayer) return;
    CameraLayer layer = *editorModel->state().cameraLayer;
    if (layer.layout != CameraLayout::overlay) return;  // a side column is not dragged
    const QRectF canvas = canvasRect();
    if (!(canvas.width() > 0) || !(canvas.height() > 0)) return;
    if (!dragStartPercent) dragStartPercent = QPointF(layer.x, layer.y);
    layer.x = dragStartPercent->x() + dx / canvas.width() * 100;
    layer.y = dragStartPercent->y() + dy / canvas.height() * 100;
    // The camera stays under the pointer: no spring behind it.
    if (playerController) playerController->setCameraFollowsPointer(true);
    editorModel->setCameraLayer(CameraLayerLogic::clamp(layer));
    if (playerController) playerController->setCameraFollowsPointer(false);
}

// The next drag starts from wherever the layer then is.
void PreviewCanvas::endBubbleDrag() { dragStartPercent.reset(); }

// Taps count only while a zoom is being created. A tap at x=900 on a canvas spanning 100 to 900
// gives 100 percent, and one left of the canvas is clamped to 0.
void PreviewCanvas::tap(double x, double y) {
    if (!editorModel || !editorModel->isCreatingZoom()) return;
    const QRectF canvas = canvasRect();
    if (!(canvas.width() > 0) || !(canvas.height() > 0)) return;
    const double px = std::clamp((x - canvas.x()) / canvas.width() * 100, 0.0, 100.0);
    const double py = std::clamp((y - canvas.y()) / canvas.height() * 100, 0.0, 100.0);
    editorModel->handleZoomCreationTap(px, py);
}

// A caption needs the player, the editor and a finished transcript, with captions turned on.
std::optional<CaptionCue> PreviewCanvas::captionCue() const {
    if (!playerController || !editorModel || !transcriber) return std::nullopt;
    const EditState& state = editorModel->state();
    const std::optional<Transcript>& transcript = transcriber->transcript();
    if (!state.captionsEnabled.value_or(false) || transcriber->phase() != TranscriptionViewModel::Phase::done ||
        !transcript)
        return std::nullopt;
    // The caption of the picture's own moment, as the export draws it.
    const double source = Timeline::sourceTime(playerController->currentFrameEdited(), state.segments);
    // No caption is drawn where the microphone is edited at that recording time.
    if (state.hasMicrophoneEdit(source)) return std::nullopt;
    return CaptionCue::at(source, *transcript, 4);
}

// The caption image is made again only when the cue or the player's full picture size changes.
QImage PreviewCanvas::withCaption(QImage frame) const {
    if (frame.isNull()) return frame;
    const std::optional<CaptionCue> cue = captionCue();
    if (!cue) return frame;
    // The caption is laid out on the player's full picture, as the export lays it out; a
    // picture of another size gets it scaled alike.
    const QSize full = playerController->currentFrame().size();
    if (full.isEmpty()) return frame;
    if (caption.isNull() || captionKey != cue->cacheKey() || captionSize != full) {
        caption = CaptionRenderer::image(*cue, full.width(), full.height());
        captionKey = cue->cacheKey();
        captionSize = full;
    }
    if (caption.isNull()) return frame;
    // RGB32 so the caption can be drawn onto this copy of the frame.
    frame = frame.convertToFormat(QImage::Format_RGB32);
    if (frame.size() == full) {
        FrameCompositor::drawLayer(frame, FrameLayer{caption.box, caption.origin});
    } else {
        // For a 960x540 picture of a 1920x1080 full frame, sx and sy are 0.5, so a caption at
        // (100,900) lands at (50,450).
        const double sx = double(frame.width()) / full.width();
        const double sy = double(frame.height()) / full.height();
        QPainter painter(&frame);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(caption.origin.x() * sx, caption.origin.y() * sy, caption.box.width() * sx,
                                 caption.box.height() * sy),
                          caption.box);
    }
    return frame;
}

QImage PreviewCanvas::composedFrame() const {
    if (!playerController) return {};
    return withCaption(playerController->currentFrame());
}

// The canvas in device pixels: 800x450 at ratio 2 asks the player for 1600x900 pictures.
QSize PreviewCanvas::displaySize() const {
    const QRectF canvas = canvasRect();
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return QSize(int(std::lround(canvas.width() * ratio)), int(std::lround(canvas.height() * ratio)));
}

void PreviewCanvas::updateDisplaySize() {
    if (playerController) playerController->setDisplaySize(displaySize());
}

QImage PreviewCanvas::pictureToShow() const {
    if (!playerController) return {};
    // The workers made the picture at the size it shows at: it is shown as it is. Until they
    // have (just after a resize), the full picture is scaled by the scene graph.
    const QImage& display = playerController->currentDisplayFrame();
    // The display-size picture is used only when it matches the current display size exactly.
    // Otherwise the full picture is used and the scene graph scales it.
    const QImage& base = !display.isNull() && display.size() == displaySize() ? display : playerController->currentFrame();
    if (base.isNull()) return {};
    const std::optional<CaptionCue> cue = captionCue();
    if (!cue) return base;
    // The captioned copy is made once per picture and caption, not at every playhead tick.
    if (captioned.isNull() || captionedFrom != base.cacheKey() || captionedCue != cue->cacheKey()) {
        captioned = withCaption(base);
        captionedFrom = base.cacheKey();
        captionedCue = cue->cacheKey();
    }
    return captioned;
}

// Runs on the render thread. Returning null after deleting the node removes the picture when there
// is no window, no picture, or less than a pixel of area.
QSGNode* PreviewCanvas::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*) {
    auto* node = static_cast<PictureNode*>(oldNode);
    QQuickWindow* view = window();
    const qreal ratio = view ? view->effectiveDevicePixelRatio() : 1.0;
    const QRectF area = onPixels(canvasRect(), ratio);
    if (!view || shown.isNull() || area.width() < 1 || area.height() < 1) {
        delete node;
        return nullptr;
    }
    // The radius is snapped to device pixels and held to half the shorter side. For example, 12.3
    // at ratio 2 becomes 12.5, and a 20x10 area allows at most 5, so the side bands never get
    // negative sizes.
    const double r = std::clamp(std::round(radius * ratio) / ratio, 0.0, std::min(area.width(), area.height()) / 2);
    if (!node) node = new PictureNode;
    if (!node->shows(shown, area, r)) node->build(*view, shown, area, r);
    // Set once, so only the first picture drawn while visible arms the frame-swapped notice.
    if (!firstPictureInFrame && isVisible()) {
        // The frame that holds it is swapped later, on this render thread.
        firstPictureInFrame = true;
        // The player learns it on the GUI thread: what waited for the picture goes on.
        connect(view, &QQuickWindow::frameSwapped, view,
                [view, player = playerController] {
                    TimingMark::log("PreviewCanvas: the first picture is on screen");
                    // Queued through `view`, a GUI-thread object, so markFirstPictureShown runs on
                    // the GUI thread.
                    QMetaObject::invokeMethod(view, [player] {
                        if (player) player->markFirstPictureShown();
                    }, Qt::QueuedConnection);
                },
                static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
    }
    return node;
}

}  // namespace brivel
