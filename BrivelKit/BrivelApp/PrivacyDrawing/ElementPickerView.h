#pragma once
// What one picker panel shows over its display during an element-picking session, and how it
// takes input: moving the pointer outlines the element under it, a click picks or frees it,
// Escape cancels, Return and Enter finish, Tab gives the keyboard to the banner; every other key
// is swallowed. It draws the picked elements' outlines and, on top, the one under the pointer.
//
// `origin` is the panel's top-left corner in desktop pixels and `pixelRatio` the display's
// device pixels per item unit. Where no compositing manager runs, `background` holds a still of
// the display taken before the panel appeared (the window cannot be see-through there).
//
// Main thread; holds the controller weakly.

#include "ElementPrivacyController.h"

#include "EditModel/Geometry.h"

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace brivel {


class ElementPickerView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brivel::ElementPrivacyController* controller READ controller WRITE setController NOTIFY controllerChanged)

public:
    explicit ElementPickerView(QQuickItem* parent = nullptr);

    ElementPrivacyController* controller() const { return pickerController; }
    void setController(ElementPrivacyController* controller);
    void setOrigin(QPointF origin);
    void setPixelRatio(qreal ratio);
    void setBackground(QImage still);
    // Tab: where the keyboard goes next.
    std::function<void()> onTab;

    Point desktopPoint(QPointF local) const;
    QRectF local(const Rect& desktop) const;

    void paint(QPainter* painter) override;

signals:
    void controllerChanged();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<ElementPrivacyController> pickerController;
    QMetaObject::Connection outlines;
    QPointF windowOrigin;
    qreal ratio = 1;
    QImage background;
};

}  // namespace brivel
