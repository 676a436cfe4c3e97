/*
 * Draws one picker panel's outlines and passes its pointer and key input to the controller.
 * setController keeps a single outlinesChanged connection, so only the current controller repaints
 * the view. paint draws the background first, then each picked rectangle with a strong outline,
 * and then the hovered one with a faint outline on top. Clicks and hover moves become desktop
 * points before they reach the controller. Escape, Return/Enter and Tab become cancel, done or the
 * tabPressed signal.
 */
#include "ElementPickerView.h"

#include "ElementPrivacyController.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace brivel {

namespace {

const QColor outlineColor(255, 45, 85);  // a vivid pink that reads on light and dark content

// Fills a rounded rectangle with the outline colour at low opacity and strokes its edge. A picked
// element gets alpha 0.25 and a 3-pixel pen; the hovered one gets 0.08 and 2 pixels.
void paintOutline(QPainter& painter, const QRectF& rect, bool selected) {
    QPainterPath path;
    path.addRoundedRect(rect, 4, 4);
    QColor fill = outlineColor;
    fill.setAlphaF(selected ? 0.25f : 0.08f);
    painter.fillPath(path, fill);
    painter.strokePath(path, QPen(outlineColor, selected ? 3 : 2));
}

}  // namespace

ElementPickerView::ElementPickerView(QQuickItem* parent) : DesktopOverlayItem(parent) {}

void ElementPickerView::setController(ElementPrivacyController* controller) {
    if (pickerController == controller) return;
    // The old connection is dropped first, so a previous controller's outlinesChanged can no
    // longer repaint this view.
    disconnect(outlines);
    pickerController = controller;
    if (controller) outlines = connect(controller, &ElementPrivacyController::outlinesChanged, this, [this] { update(); });
    emit controllerChanged();
    update();
}

void ElementPickerView::paint(QPainter* painter) {
    paintBackground(*painter);
    // Without a controller only the background is drawn.
    if (!pickerController) return;
    painter->setRenderHint(QPainter::Antialiasing);
    for (const Rect& r : pickerController->selectedRects()) paintOutline(*painter, local(r), true);
    // The hovered outline comes last, so it lies over any picked outline it overlaps.
    if (const std::optional<Rect> h = pickerController->highlight()) paintOutline(*painter, local(*h), false);
}

void ElementPickerView::mousePressEvent(QMouseEvent* event) {
    // The press is accepted even with no controller set, so it never passes to items below the
    // panel.
    event->accept();
    if (pickerController) pickerController->pick(desktopPoint(event->position()));
}

void ElementPickerView::hoverMoveEvent(QHoverEvent* event) {
    if (pickerController) pickerController->hover(desktopPoint(event->position()));
}

void ElementPickerView::keyPressEvent(QKeyEvent* event) {
    event->accept();  // every other key is swallowed
    if (!pickerController) return;
    switch (event->key()) {
    case Qt::Key_Escape: pickerController->cancel(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: pickerController->done(); return;
    case Qt::Key_Tab: emit tabPressed(); return;
    default: return;
    }
}

}  // namespace brivel
