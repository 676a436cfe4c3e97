#pragma once
// The windows the drawing tools and the element picker put over the desktop: between the
// desktop's pixels (what the recorder and the accessibility bus speak) and Qt's logical
// coordinates on each screen, and the making of those windows. Main thread.

#include "EditModel/Geometry.h"

#include <QGuiApplication>
#include <QRectF>
#include <QScreen>
#include <QVariantMap>
#include <QtMath>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

class QQmlEngine;
class QQuickView;
class QWindow;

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

// The desktop rectangle in logical coordinates, grown to whole units.
inline QRect logicalRect(const Rect& desktop, double ratio) {
    return QRectF(desktop.x / ratio, desktop.y / ratio, desktop.width / ratio, desktop.height / ratio).toAlignedRect();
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

// Makes the window frameless, on top of others, see-through where a compositing manager runs and
// shown without taking the keyboard; call before createFloating().
void makeFloating(QWindow& window);
// Creates the window and sets the hints that keep it out of the taskbar and on every desktop.
void createFloating(QWindow& window);
// Places the window over the whole display whose top-left corner is `frame`'s (one row short of
// it) and answers the display's device pixels per window unit.
double placeOverDisplay(QWindow& window, const Rect& frame);

// A frameless window from qml/PrivacyDrawing/`file` that stays on top, skips the taskbar and
// shows on every desktop, see-through where a compositing manager runs. It is shown without
// taking the keyboard (giveKeyboard() gives it on purpose). QML errors are logged under `owner`.
std::unique_ptr<QQuickView> makeFloatingView(QQmlEngine& engine, const QString& file, const QVariantMap& properties,
                                             std::string_view owner);

// A floating window over the whole display whose top-left corner is `frame`'s. Its root item, a
// DesktopOverlayItem, is given the display's origin and pixel ratio and, where no compositing
// manager runs, the display under it as it is (DesktopOverlayItem::followDisplay). Not shown yet.
std::unique_ptr<QQuickView> makeDisplayCover(QQmlEngine& engine, const Rect& frame, const QString& file,
                                             const QVariantMap& properties, std::string_view owner);

// Gives the keyboard straight to the window (and the focus to a view's root item): asking the
// window manager to activate it could restack it above the other floating windows.
void giveKeyboard(QWindow& window);
void giveKeyboard(QQuickView& view);

// Hides the window and deletes it once control is back in the event loop: a window closed from
// one of its own handlers (a banner's button, a key pressed in a panel) must outlive that handler.
void retireView(std::unique_ptr<QWindow> view);

}  // namespace brivel
