#pragma once
// What one picker panel shows over its display during an element-picking session, and how it
// takes input: moving the pointer outlines the element under it, a click picks or frees it,
// Escape cancels, Return and Enter finish, Tab gives the keyboard to the banner; every other key
// is swallowed. It draws the picked elements' outlines and, on top, the one under the pointer,
// over the display's still where there is one (DesktopOverlayItem).
//
// Main thread; holds the controller weakly.

#include "DesktopOverlayItem.h"
#include "ElementPrivacyController.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>


namespace brivel {

class ElementPickerView : public DesktopOverlayItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(brivel::ElementPrivacyController* controller READ controller WRITE setController NOTIFY controllerChanged)

public:
    explicit ElementPickerView(QQuickItem* parent = nullptr);

    ElementPrivacyController* controller() const { return pickerController; }
    void setController(ElementPrivacyController* controller);
    void paint(QPainter* painter) override;

signals:
    void controllerChanged();
    // Tab: the keyboard goes on to whoever shows the picker.
    void tabPressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointer<ElementPrivacyController> pickerController;
    QMetaObject::Connection outlines;
};

}  // namespace brivel
