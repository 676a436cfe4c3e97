#pragma once
// Takes the pointer for an overlay that cannot cover its display: where no compositing manager
// runs, a window over the whole display would hide the live desktop (and freeze it in the
// recording), so the overlay is cut to its marks and lets the pointer pass, and this catcher
// takes the presses, moves and releases over the rest of the display instead.
//
// It is an invisible (input-only) X window over the overlay's area, at the bottom of the stack,
// that holds the pointer grabbed: the pointer over this process's own windows (the toolbar, the
// recording pill) reaches them as usual, and everywhere else it comes here and is handed to the
// overlay's window as Qt mouse events at the same place; a press gives the overlay the keyboard.
// It shows a cross-hair pointer.
//
// Main thread. Does nothing off X11.

#include <QAbstractNativeEventFilter>
#include <QPointer>
#include <QRect>
#include <QWindow>

#include <xcb/xcb.h>

namespace brivel {

class OverlayPointerCatcher final : public QAbstractNativeEventFilter {
public:
    // `area`: the overlay's area in the display's pixels; the events go to `target`.
    OverlayPointerCatcher(QWindow& target, const QRect& area);
    ~OverlayPointerCatcher() override;
    OverlayPointerCatcher(const OverlayPointerCatcher&) = delete;
    OverlayPointerCatcher& operator=(const OverlayPointerCatcher&) = delete;

    // Takes the pointer again (a grab lapses when another grab of this process replaces it).
    void grab();
    xcb_window_t windowId() const { return window; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void forward(QEvent::Type type, int x, int y, int rootX, int rootY, Qt::MouseButton button, std::uint16_t state);

    QPointer<QWindow> target;
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_cursor_t cursor = 0;
};

}  // namespace brivel
