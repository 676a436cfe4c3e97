#pragma once
// Between the desktop's pixels (what the recorder and the accessibility bus speak) and Qt's
// logical coordinates on each screen, for the windows the drawing tools and the element picker
// put over the desktop.

#include "EditModel/Geometry.h"

#include <QGuiApplication>
#include <QRectF>
#include <QScreen>
#include <QtMath>

#include <optional>
#include <vector>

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

// Every screen's frame in desktop pixels and whether it is the primary one, as `Screen{frame, isMain}`.
template <class Screen>
std::vector<Screen> desktopScreens() {
    std::vector<Screen> list;
    const QScreen* main = QGuiApplication::primaryScreen();
    for (QScreen* s : QGuiApplication::screens())
        list.push_back({desktopRect(s->geometry(), s->devicePixelRatio()), s == main});
    return list;
}

// The primary screen less the desktop's panels, in desktop pixels.
inline std::optional<Rect> mainVisibleDesktopFrame() {
    const QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return std::nullopt;
    return desktopRect(s->availableGeometry(), s->devicePixelRatio());
}

}  // namespace brivel
