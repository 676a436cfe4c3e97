#include "PreviewCanvas.h"

#include "EditModel/CameraLayerLogic.h"
#include "EditModel/Timeline.h"
#include "RenderEngine/FrameLayout.h"
#include "EditModel/CaptionCue.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

namespace brivel {

PreviewCanvas::PreviewCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setFlag(ItemHasContents, true);
}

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

void PreviewCanvas::setExporting(bool value) {
    if (exporting == value) return;
    exporting = value;
    emit inputsChanged();
    refresh();
}

void PreviewCanvas::setCornerRadius(double value) {
    if (radius == value) return;
    radius = value;
    emit inputsChanged();
    update();
}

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

void PreviewCanvas::refresh() {
    update();
    emit pictureChanged();
}

void PreviewCanvas::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    updateDisplaySize();
    emit geometryChangedForQml();
    emit pictureChanged();
}

void PreviewCanvas::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange || change == ItemDevicePixelRatioHasChanged) updateDisplaySize();
}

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

double PreviewCanvas::playheadSource() const {
    if (!editorModel) return 0;
    return Timeline::sourceTime(editorModel->playheadEdited(), editorModel->state().segments);
}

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

bool PreviewCanvas::bubbleDraggable() const {
    if (!editorModel || bubbleRect().isEmpty()) return false;
    return editorModel->state().cameraLayer->layout == CameraLayout::overlay;
}

void PreviewCanvas::dragBubble(double dx, double dy) {
    if (!editorModel || !editorModel->state().cameraLayer) return;
    CameraLayer layer = *editorModel->state().cameraLayer;
    if (layer.layout != CameraLayout::overlay) return;  // a side column is not dragged
    const QRectF canvas = canvasRect();
    if (!(canvas.width() > 0) || !(canvas.height() > 0)) return;
    if (!dragStartPercent) dragStartPercent = QPointF(layer.x, layer.y);
    layer.x = dragStartPercent->x() + dx / canvas.width() * 100;
    layer.y = dragStartPercent->y() + dy / canvas.height() * 100;
    editorModel->setCameraLayer(CameraLayerLogic::clamp(layer));
}

void PreviewCanvas::endBubbleDrag() { dragStartPercent.reset(); }

void PreviewCanvas::tap(double x, double y) {
    if (!editorModel || !editorModel->isCreatingZoom()) return;
    const QRectF canvas = canvasRect();
    if (!(canvas.width() > 0) || !(canvas.height() > 0)) return;
    const double px = std::clamp((x - canvas.x()) / canvas.width() * 100, 0.0, 100.0);
    const double py = std::clamp((y - canvas.y()) / canvas.height() * 100, 0.0, 100.0);
    editorModel->handleZoomCreationTap(px, py);
}

std::optional<CaptionCue> PreviewCanvas::captionCue() const {
    if (!playerController || !editorModel || !transcriber) return std::nullopt;
    const EditState& state = editorModel->state();
    const std::optional<Transcript>& transcript = transcriber->transcript();
    if (!state.captionsEnabled.value_or(false) || transcriber->phase() != TranscriptionViewModel::Phase::done ||
        !transcript)
        return std::nullopt;
    // The caption of the picture's own moment, as the export draws it.
    const double source = Timeline::sourceTime(playerController->currentFrameEdited(), state.segments);
    if (state.hasMicrophoneEdit(source)) return std::nullopt;
    return CaptionCue::at(source, *transcript, 4);
}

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
    frame = frame.convertToFormat(QImage::Format_RGB32);
    if (frame.size() == full) {
        CaptionRenderer::draw(frame, caption);
    } else {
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

QSize PreviewCanvas::displaySize() const {
    const QRectF canvas = canvasRect();
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    return QSize(int(std::lround(canvas.width() * ratio)), int(std::lround(canvas.height() * ratio)));
}

void PreviewCanvas::updateDisplaySize() {
    if (playerController) playerController->setDisplaySize(displaySize());
}

void PreviewCanvas::paint(QPainter* painter) {
    if (!playerController) return;
    const QRectF canvas = canvasRect();
    if (radius > 0) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        QPainterPath clip;
        clip.addRoundedRect(canvas, radius, radius);
        painter->setClipPath(clip);
    }
    // The workers made the picture at the size it shows at: it is copied, not scaled. Until
    // they have (just after a resize), the full picture is scaled here.
    const QImage& display = playerController->currentDisplayFrame();
    const QImage& full = playerController->currentFrame();
    const QSize size = displaySize();
    if (!display.isNull() && display.size() == size) {
        painter->drawImage(QRectF(canvas.topLeft(), canvas.size()), withCaption(display));
    } else if (!full.isNull() && full.size() == size) {
        painter->drawImage(QRectF(canvas.topLeft(), canvas.size()), withCaption(full));
    } else if (!full.isNull()) {
        painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter->drawImage(canvas, withCaption(full));
    }
}

}  // namespace brivel
