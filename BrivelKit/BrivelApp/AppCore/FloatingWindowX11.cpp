/*
 * Talks to the X server over Qt's own xcb connection: it interns atoms by name, writes the
 * window-manager hints of floating windows and a background pixel, and asks whether a compositing
 * manager holds its selection. The functions that find the connection themselves do nothing off
 * X11, where compositorRunning() answers true.
 */
#include "BrivelApp/AppCore/FloatingWindowX11.h"

#include <QColor>
#include <QGuiApplication>
#include <QWindow>

#include <cstdlib>
#include <cstring>

namespace brivel::x11 {

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    // Blocks for the server's reply; a null reply gives XCB_ATOM_NONE, and the reply is released
    // with free() as xcb requires.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return a;
}

void markFloating(QWindow& window) {
    xcb_connection_t* c = connection();
    if (!c) return;
    const xcb_window_t id = static_cast<xcb_window_t>(window.winId());
    // 0xFFFFFFFF as _NET_WM_DESKTOP means every desktop.
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom(c, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    const xcb_atom_t states[] = {atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER"),
                                 atom(c, "_NET_WM_STATE_STICKY"), atom(c, "_NET_WM_STATE_ABOVE")};
    // Appended, not replaced, so states already set on the window are kept.
    xcb_change_property(c, XCB_PROP_MODE_APPEND, id, atom(c, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 4, states);
    xcb_flush(c);
}

void fillBeforeDrawn(QWindow& window, const QColor& colour) {
    xcb_connection_t* c = connection();
    if (!c) return;
    // An opaque window has the screen's 24-bit true-colour visual: the pixel is the colour's RGB.
    const uint32_t pixel = colour.rgb() & 0xFFFFFF;
    xcb_change_window_attributes(c, static_cast<xcb_window_t>(window.winId()), XCB_CW_BACK_PIXEL, &pixel);
    xcb_flush(c);
}

bool compositorRunning() {
    xcb_connection_t* c = connection();
    if (!c) return true;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom(c, "_NET_WM_CM_S0")), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

}  // namespace brivel::x11
