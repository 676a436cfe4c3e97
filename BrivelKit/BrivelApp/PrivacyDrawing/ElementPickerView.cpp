#include "ElementPickerView.h"

#include "ElementPrivacyController.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

namespace brivel {

namespace {

const QColor outlineColor(255, 45, 85);  // a vivid pink that reads on light and dark content

void paintOutline(QPainter& painter, const QRectF& rect, bool selected) {
    QPainterPath path;
    path.addRoundedRect(rect, 4, 4);
    QColor fill = outlineColor;
    fill.setAlphaF(selected ? 0.25f : 0.08f);
    painter.fillPath(path, fill);
    painter.strokePath(path, QPen(outlineColor, selected ? 3 : 2));
}

}  // namespace

ElementPickerView::ElementPickerView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    setFlag(ItemAcceptsInputMethod, false);
    setFocus(true);
    setActiveFocusOnTab(false);
    setCursor(Qt::CrossCursor);
    setAntialiasing(true);
}

void ElementPickerView::setController(ElementPrivacyController* controller) {
    if (pickerController == controller) return;
    disconnect(outlines);
    pickerController = controller;
    if (controller) outlines = connect(controller, &ElementPrivacyController::outlinesChanged, this, [this] { update(); });
    emit controllerChanged();
    update();
}

void ElementPickerView::setOrigin(QPointF origin) {
    windowOrigin = origin;
    update();
}

void ElementPickerView::setPixelRatio(qreal r) {
    if (r > 0) ratio = r;
    update();
}

void ElementPickerView::setBackground(QImage still) {
    background = std::move(still);
    update();
}

Point ElementPickerView::desktopPoint(QPointF p) const {
    return {windowOrigin.x() + p.x() * ratio, windowOrigin.y() + p.y() * ratio};
}

QRectF ElementPickerView::local(const Rect& r) const {
    return {(r.minX() - windowOrigin.x()) / ratio, (r.minY() - windowOrigin.y()) / ratio, std::abs(r.width) / ratio,
            std::abs(r.height) / ratio};
}

void ElementPickerView::paint(QPainter* painter) {
    if (!background.isNull()) painter->drawImage(QRectF(0, 0, width(), height()), background);
    if (!pickerController) return;
    painter->setRenderHint(QPainter::Antialiasing);
    for (const Rect& r : pickerController->selectedRects()) paintOutline(*painter, local(r), true);
    if (const std::optional<Rect> h = pickerController->highlight()) paintOutline(*painter, local(*h), false);
}

void ElementPickerView::mousePressEvent(QMouseEvent* event) {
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
    case Qt::Key_Tab:
        if (onTab) onTab();
        return;
    default: return;
    }
}

}  // namespace brivel
