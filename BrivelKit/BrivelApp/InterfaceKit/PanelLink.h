#pragma once
// What a floating panel and the window that shows it say to each other: the window asks for the
// keyboard on the panel's first control (firstControlFocusRequested), and the panel says which
// rectangles of its window it draws (`drawn`, in the window's coordinates), to which the window
// is cut where no compositing manager draws transparency. The window owns the link and gives it
// to the panel as its `link` property; the panel binds to it once. Main thread.

#include <QList>
#include <QObject>
#include <QRectF>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace brivel {

class PanelLink : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window that shows a panel makes its link.")
    Q_PROPERTY(QVariantList drawn READ drawnList WRITE setDrawn NOTIFY drawnChanged)

public:
    using QObject::QObject;

    // The panel's drawn rectangles, the empty ones left out.
    QList<QRectF> drawnRects() const {
        QList<QRectF> rects;
        for (const QVariant& value : drawn)
            if (const QRectF rect = value.toRectF(); !rect.isEmpty()) rects.append(rect);
        return rects;
    }
    QVariantList drawnList() const { return drawn; }
    void setDrawn(const QVariantList& rects) {
        if (rects == drawn) return;
        drawn = rects;
        emit drawnChanged();
    }
    void focusFirstControl() { emit firstControlFocusRequested(); }

signals:
    void firstControlFocusRequested();
    void drawnChanged();

private:
    QVariantList drawn;
};

}  // namespace brivel
