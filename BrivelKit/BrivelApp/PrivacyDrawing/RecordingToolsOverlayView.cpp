/*
 * Draws one display's share of the recording marks and feeds pointer and key input to the
 * controller. Three helpers convert coordinates: desktopPoint() maps window points to desktop
 * pixels for the controller and store; local() maps desktop rectangles back for painting;
 * desktopFrame() gives the window's desktop area for normalizing annotations. paintMarks() is the
 * one painting path. paintEvent() uses it on the window, and marksShape() uses it on an offscreen
 * image whose alpha becomes a window region, while marksBounds() estimates the area it can touch.
 * During a drag, each move extends the store's active stroke and asks the controller to redraw
 * only the union of its bounds before and after.
 */
#include "RecordingToolsOverlayView.h"

#include "RecordingToolInfo.h"
#include "RecordingToolsController.h"

#include "MediaEffects/AnnotationRenderer.h"

#include <QBitmap>
#include <QCursor>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QSurfaceFormat>

#include <algorithm>
#include <cmath>
#include <variant>

namespace brivel {

namespace {

const QColor accent = QColor::fromRgbF(0.957f, 0.247f, 0.369f);

void drawBlurArea(QPainter& painter, const QRectF& rect, double fillAlpha) {
    QPainterPath path;
    // Inset by 1 so the 2-wide stroke, which is centred on the path, stays inside the rectangle.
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
    // The scan code is checked first, so a key in one of these places gives its Latin letter even
    // when event.key() reports another letter or none.
    if (const auto it = places.constFind(event.nativeScanCode()); it != places.constEnd()) return QString(*it);
    // Otherwise Qt's key values for A to Z equal the ASCII capitals, so the key code becomes the
    // letter; any other key gives an empty string, which selects no tool.
    if (event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z) return QString(QChar(static_cast<char16_t>(event.key())));
    return {};
}

}  // namespace

RecordingToolsOverlayView::RecordingToolsOverlayView(RecordingToolsController& controller, QPointF origin, qreal pixelRatio)
    : toolsController(&controller), origin(origin), ratio(pixelRatio > 0 ? pixelRatio : 1) {
    QSurfaceFormat format = this->format();
    // An 8-bit alpha channel lets cleared pixels stay see-through.
    format.setAlphaBufferSize(8);
    setFormat(format);
    setCursor(Qt::CrossCursor);
}

Rect RecordingToolsOverlayView::desktopFrame() const {
    // For example, an 800×600 window at ratio 2 with origin (1920, 0) covers desktop pixels 1920
    // to 3520 across and 0 to 1200 down.
    return {origin.x(), origin.y(), width() * ratio, height() * ratio};
}

Point RecordingToolsOverlayView::desktopPoint(QPointF p) const {
    return {origin.x() + p.x() * ratio, origin.y() + p.y() * ratio};
}

QRectF RecordingToolsOverlayView::local(const Rect& r) const {
    // Width and height are taken as absolute values, so a rectangle stored with a negative size
    // still gives a non-negative window size.
    return {(r.minX() - origin.x()) / ratio, (r.minY() - origin.y()) / ratio, std::abs(r.width) / ratio,
            std::abs(r.height) / ratio};
}

void RecordingToolsOverlayView::paintMarks(QPainter& painter) const {
    if (!toolsController) return;
    const RecordingToolsStore& store = *toolsController->store();
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawing order sets stacking: finished blur rectangles first, then the one being dragged with
    // a lighter fill, then the annotations, then the hover highlight on top.
    for (const Rect& r : store.blurAreas()) drawBlurArea(painter, local(r), blurFillAlpha);
    const std::optional<Rect> pending = store.pendingBlurArea();
    if (pending) drawBlurArea(painter, local(*pending), pendingBlurFillAlpha);
    const Rect frame = desktopFrame();
    // The store normalizes marks to the desktop frame, and the renderer scales them by the window
    // size, so they land in window units.
    AnnotationRenderer::draw(store.annotations({frame.x, frame.y, frame.width, frame.height}), painter,
                             QSizeF(width(), height()));
    // The hover highlight is hidden while a blur rectangle is being dragged.
    if (const std::optional<Rect> hover = toolsController->hoverRect(); hover && !pending) {
        QPainterPath path;
        path.addRoundedRect(local(*hover).adjusted(-2, -2, 2, 2), 5, 5);
        QColor fill = accent;
        fill.setAlphaF(0.12f);
        painter.fillPath(path, fill);
        painter.strokePath(path, QPen(accent, 2));
    }
}

void RecordingToolsOverlayView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.setClipRegion(event->region());
    // Source mode writes transparent pixels outright, replacing what the buffer held. Normal
    // blending is restored before the marks are drawn over them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(event->region().boundingRect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintMarks(painter);
}

QRegion RecordingToolsOverlayView::marksShape(const QRect& area) const {
    // Clipped to the window; an area wholly outside it gives an empty region.
    const QRect within = area.intersected(QRect(0, 0, width(), height()));
    if (within.isEmpty()) return {};
    QImage image(within.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // paintMarks() works in window coordinates, so the painter is shifted to put the area's
    // top-left at the image origin. The region is shifted back afterwards.
    painter.translate(-within.topLeft());
    paintMarks(painter);
    painter.end();
    // The alpha mask becomes a bitmap region, so the result holds only the pixels the marks paint.
    QRegion shape(QBitmap::fromImage(image.createAlphaMask()));
    shape.translate(within.topLeft());
    return shape;
}

QRect RecordingToolsOverlayView::marksBounds() const {
    if (!toolsController) return {};
    // As far as the widest line, an arrow's head or a laser's glow reaches past a mark's points.
    constexpr double reach = 48;
    QRectF bounds;
    const auto add = [&](const std::optional<Rect>& r) {
        // Each rectangle is grown by reach on every side and united into bounds; an empty optional
        // adds nothing.
        if (r) bounds |= local(*r).adjusted(-reach, -reach, reach, reach);
    };
    const RecordingToolsStore& store = *toolsController->store();
    for (const RecordingToolsStore::Item& item : store.items()) {
        if (const auto* stroke = std::get_if<RecordingToolsStore::Stroke>(&item)) {
            // Strokes are bounded by their points, while a blur item is already a rectangle.
            add(RecordingToolsStore::bounds(stroke->points));
        } else {
            add(std::get<Rect>(item));
        }
    }
    if (const std::optional<RecordingToolsStore::Stroke> stroke = store.active()) add(RecordingToolsStore::bounds(stroke->points));
    add(store.pendingBlurArea());
    add(toolsController->hoverRect());
    // Rounded outward to whole pixels and clipped to the window; with nothing added it stays
    // empty.
    return bounds.toAlignedRect().intersected(QRect(0, 0, width(), height()));
}

void RecordingToolsOverlayView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (!toolsController || event->button() != Qt::LeftButton) return;
    // Only the left button starts a drag, so moves and releases of other buttons never touch the
    // stroke.
    drawing = true;
    // Activates the window so that the following key presses arrive here.
    requestActivate();
    toolsController->strokeBegan(desktopPoint(event->position()));
}

void RecordingToolsOverlayView::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!toolsController) return;
    if (!drawing) {
        // Without a held button, a move only reports the pointer position to the controller.
        toolsController->pointerMoved(desktopPoint(event->position()));
        return;
    }
    RecordingToolsStore& store = *toolsController->store();
    const auto boundsNow = [&]() -> std::optional<Rect> {
        const auto stroke = store.active();
        return stroke ? RecordingToolsStore::bounds(stroke->points) : std::nullopt;
    };
    // The repaint area is the union of the stroke's bounds before and after the new point: a
    // stroke spanning x 100 to 200 extended to 250 repaints 100 to 250. If either side has no
    // active stroke, redraw() gets no rectangle.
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
}

void RecordingToolsOverlayView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (!toolsController || event->button() != Qt::LeftButton || !drawing) return;
    // Cleared before strokeEnded(), so a second release does nothing.
    drawing = false;
    toolsController->strokeEnded();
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
    // With Ctrl held, only Ctrl+Z acts. The letter is matched by key place, so Ctrl+Z works even
    // on layouts where that key gives another letter.
    if (event->modifiers() & Qt::ControlModifier) {
        if (letter == QLatin1String("Z")) toolsController->undo();
        return;
    }
    // A plain letter switches to its tool; letters without a tool are ignored.
    if (const std::optional<RecordingTool> tool = RecordingToolInfo::forLetter(letter)) toolsController->activate(*tool);
}

}  // namespace brivel
