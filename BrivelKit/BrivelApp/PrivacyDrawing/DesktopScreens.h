#pragma once
// Between the desktop's pixels (what the recorder and the accessibility bus speak) and Qt's
// logical coordinates on each screen, for the windows the drawing tools and the element picker
// put over the desktop.

#include "EditModel/Geometry.h"

#include <QGuiApplication>
#include <QRectF>
#include <QScreen>
#include <QtMath>

namespace brivel {

// The screen whose top-left corner is the frame's, in desktop pixels; the primary screen when
// none is.
inline QScreen* screenAt(const Rect& frame) {
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const double r = s->devicePixelRatio();
        if (qFuzzyCompare(g.x() * r + 1, frame.x + 1) && qFuzzyCompare(g.y() * r + 1, frame.y + 1)) return s;
    }
    return QGuiApplication::primaryScreen();
}

inline Rect desktopRect(const QRectF& logical, double ratio) {
    return {logical.x() * ratio, logical.y() * ratio, logical.width() * ratio, logical.height() * ratio};
}

}  // namespace brivel
