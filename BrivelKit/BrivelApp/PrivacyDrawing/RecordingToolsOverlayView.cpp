#include "RecordingToolsOverlayView.h"

#include "RecordingToolInfo.h"
#include "RecordingToolsController.h"

#include "MediaEffects/AnnotationRenderer.h"

#include <QBitmap>
#include <QCursor>
#include <QHash>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

namespace brivel {

namespace {

const QColor accent = QColor::fromRgbF(0.957f, 0.247f, 0.369f);

void drawBlurArea(QPainter& painter, const QRectF& rect, double fillAlpha) {
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(1, 1, -1, -1), 4, 4);
    painter.fillPath(path, QColor::fromRgbF(0.5f, 0.5f, 0.5f, static_cast<float>(fillAlpha)));
    QColor line = accent;
    line.setAlphaF(0.95f);
    QPen pen(line, 2);
    pen.setDashPattern({3, 2});  // 6 on, 4 off at width 2
    painter.strokePath(path, pen);
}

// The Latin letter of the key's place on the keyboard, whatever the layout (a Russian layout
// gives Cyrillic keys for the same places): X key codes of the letter row keys, else the key.
QString latinLetter(const QKeyEvent& event) {
    static const QHash<quint32, QChar> places = {{38, u'A'}, {56, u'B'}, {43, u'H'}, {46, u'L'},
                                                 {33, u'P'}, {27, u'R'}, {52, u'Z'}};
    if (const auto it = places.constFind(event.nativeScanCode()); it != places.constEnd()) return QString(*it);
    if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) return QString(QChar(static_cast<char16_t>(event.key())));
    return {};
}

}  // namespace

RecordingToolsOverlayView::RecordingToolsOverlayView(QQuickItem* parent) : DesktopOverlayItem(parent) {}

void RecordingToolsOverlayView::setController(RecordingToolsController* controller) {
    if (toolsController == controller) return;
    toolsController = controller;
    emit controllerChanged();
    update();
}

Rect RecordingToolsOverlayView::desktopFrame() const {
    return {origin().x(), origin().y(), width() * pixelRatio(), height() * pixelRatio()};
}

void RecordingToolsOverlayView::paintMarks(QPainter& painter) const {
    if (!toolsController) return;
    const RecordingToolsStore& store = *toolsController->store();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Rect& r : store.blurAreas()) drawBlurArea(painter, local(r), blurFillAlpha);
    const std::optional<Rect> pending = store.pendingBlurArea();
    if (pending) drawBlurArea(painter, local(*pending), pendingBlurFillAlpha);
    const Rect frame = desktopFrame();
    AnnotationRenderer::draw(store.annotations({frame.x, frame.y, frame.width, frame.height}), painter,
                             QSizeF(width(), height()));
    if (const std::optional<Rect> hover = toolsController->hoverRect(); hover && !pending) {
        QPainterPath path;
        path.addRoundedRect(local(*hover).adjusted(-2, -2, 2, 2), 5, 5);
        QColor fill = accent;
        fill.setAlphaF(0.12f);
        painter.fillPath(path, fill);
        painter.strokePath(path, QPen(accent, 2));
    }
}

void RecordingToolsOverlayView::paint(QPainter* painter) {
    paintBackground(*painter);
    paintMarks(*painter);
}

QRegion RecordingToolsOverlayView::marksShape(const QRect& area) const {
    const QRect within = area.intersected(QRect(0, 0, qCeil(width()), qCeil(height())));
    if (within.isEmpty()) return {};
    QImage image(within.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(-within.topLeft());
    paintMarks(painter);
    painter.end();
    QRegion shape(QBitmap::fromImage(image.createAlphaMask()));
    shape.translate(within.topLeft());
    return shape;
}

void RecordingToolsOverlayView::mousePressEvent(QMouseEvent* event) {
    if (!toolsController) return;
    forceActiveFocus(Qt::MouseFocusReason);
    if (QQuickWindow* w = window()) w->requestActivate();
    toolsController->strokeBegan(desktopPoint(event->position()));
    event->accept();
}

void RecordingToolsOverlayView::mouseMoveEvent(QMouseEvent* event) {
    if (!toolsController) return;
    RecordingToolsStore& store = *toolsController->store();
    const auto boundsNow = [&]() -> std::optional<Rect> {
        const auto stroke = store.active();
        return stroke ? RecordingToolsStore::bounds(stroke->points) : std::nullopt;
    };
    const std::optional<Rect> before = boundsNow();
    store.extend(desktopPoint(event->position()));
    const std::optional<Rect> after = boundsNow();
    if (!before || !after) {
        toolsController->redraw(std::nullopt);
    } else {
        const double left = std::min(before->minX(), after->minX()), top = std::min(before->minY(), after->minY());
        const double right = std::max(before->maxX(), after->maxX()), bottom = std::max(before->maxY(), after->maxY());
        toolsController->redraw(Rect{left, top, right - left, bottom - top});
    }
    event->accept();
}

void RecordingToolsOverlayView::mouseReleaseEvent(QMouseEvent* event) {
    if (!toolsController) return;
    toolsController->strokeEnded();
    event->accept();
}

void RecordingToolsOverlayView::hoverMoveEvent(QHoverEvent* event) {
    if (toolsController) toolsController->pointerMoved(desktopPoint(event->position()));
}

void RecordingToolsOverlayView::keyPressEvent(QKeyEvent* event) {
    event->accept();  // every other key is swallowed
    if (!toolsController) return;
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        toolsController->deactivate();
        return;
    case Qt::Key_Tab:
        toolsController->focusToolbar();
        return;
    default:
        break;
    }
    const QString letter = latinLetter(*event);
    if (event->modifiers() & Qt::ControlModifier) {
        if (letter == QLatin1String("Z")) toolsController->undo();
        return;
    }
    if (const std::optional<RecordingTool> tool = RecordingToolInfo::forLetter(letter)) toolsController->activate(*tool);
}

}  // namespace brivel
