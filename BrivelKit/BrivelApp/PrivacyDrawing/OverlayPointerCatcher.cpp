/*
 * Builds and runs the X11 pointer catcher. The constructor makes a cross-hair cursor and an
 * input-only, override-redirect window over the given area, pushes it to the bottom of the stack,
 * installs itself as a native event filter and grabs the pointer. nativeEventFilter then takes the
 * button and motion events aimed at that window, and forward() turns them into Qt mouse events on
 * the target, scaled from device to logical pixels. grab() may be called again whenever the grab
 * lapses. With no X connection every handle stays zero and each public method returns early.
 */
#include "OverlayPointerCatcher.h"

#include "BrivelApp/AppCore/FloatingWindowX11.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointingDevice>

#include <algorithm>

#include <cstdlib>
#include <cstring>

namespace brivel {

namespace {

// The cross-hair of the X cursor font (its glyph, then the glyph of its mask).
constexpr std::uint16_t crosshairGlyph = 34;

// Only Shift, Control and Mod1 (as Alt) are carried over; every other bit of the X state,
// including the pointer buttons, is dropped here.
Qt::KeyboardModifiers modifiersOf(std::uint16_t state) {
    Qt::KeyboardModifiers m;
    if (state & XCB_MOD_MASK_SHIFT) m |= Qt::ShiftModifier;
    if (state & XCB_MOD_MASK_CONTROL) m |= Qt::ControlModifier;
    if (state & XCB_MOD_MASK_1) m |= Qt::AltModifier;
    return m;
}

}  // namespace

OverlayPointerCatcher::OverlayPointerCatcher(QWindow& target, const QRect& area) : target(&target) {
    connection = x11::connection();
    // Off X11 the catcher stays inert: window and cursor remain 0, and the destructor and grab()
    // test the same connection.
    if (!connection) return;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;

    const xcb_font_t font = xcb_generate_id(connection);
    // The 6 is the length of the font name "cursor", as xcb_open_font takes the name's length
    // explicitly.
    xcb_open_font(connection, font, 6, "cursor");
    cursor = xcb_generate_id(connection);
    xcb_create_glyph_cursor(connection, cursor, font, font, crosshairGlyph, crosshairGlyph + 1, 0, 0, 0, 0xffff, 0xffff,
                            0xffff);
    // The font can be closed at once because the cursor made from it stays valid on its own.
    xcb_close_font(connection, font);

    window = xcb_generate_id(connection);
    // XCB reads the values in the order of the mask bits given below: override-redirect on, then
    // the event mask, then the cursor.
    const std::uint32_t values[] = {1, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                           XCB_EVENT_MASK_POINTER_MOTION,
                                    cursor};
    // X refuses a zero-sized window, so an empty area still yields a 1×1 window; the coordinates
    // are narrowed to X's 16-bit fields.
    xcb_create_window(connection, 0, window, screen->root, static_cast<std::int16_t>(area.x()),
                      static_cast<std::int16_t>(area.y()), static_cast<std::uint16_t>(std::max(1, area.width())),
                      static_cast<std::uint16_t>(std::max(1, area.height())), 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK | XCB_CW_CURSOR, values);
    // At the bottom: the pointer over any window of this process reaches that window, not this one.
    const std::uint32_t bottom = XCB_STACK_MODE_BELOW;
    xcb_map_window(connection, window);
    // The restack is sent after mapping, so it places the already mapped window beneath every
    // sibling.
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &bottom);
    // The filter is installed before the grab so the first grabbed events are already caught.
    qGuiApp->installNativeEventFilter(this);
    grab();
}

OverlayPointerCatcher::~OverlayPointerCatcher() {
    if (!connection) return;
    if (qGuiApp) qGuiApp->removeNativeEventFilter(this);
    // The grab is released before the window it belongs to is destroyed, and the flush sends these
    // requests at once even though no reply is awaited.
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    xcb_destroy_window(connection, window);
    xcb_free_cursor(connection, cursor);
    xcb_flush(connection);
}

void OverlayPointerCatcher::grab() {
    if (!connection) return;
    // Owner events: the pointer over this process's windows is theirs as usual.
    const auto cookie = xcb_grab_pointer(
        connection, 1, window, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION,
        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, cursor, XCB_CURRENT_TIME);
    // The reply is discarded unread, so the call never blocks and a refused grab is not reported
    // here.
    xcb_discard_reply(connection, cookie.sequence);
    xcb_flush(connection);
}

bool OverlayPointerCatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!connection || eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    // The high bit marks events sent by another client; masking it treats them like real ones.
    switch (event->response_type & 0x7f) {
    case XCB_BUTTON_PRESS:
    case XCB_BUTTON_RELEASE: {
        auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
        // Events for any other window go on to Qt untouched.
        if (e->event != window) return false;
        if (e->detail == XCB_BUTTON_INDEX_1) {
            const bool press = (event->response_type & 0x7f) == XCB_BUTTON_PRESS;
            forward(press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, e->event_x, e->event_y, e->root_x,
                    e->root_y, Qt::LeftButton, e->state);
        }
        // Buttons other than the left one are swallowed without being forwarded, so they never
        // reach the overlay.
        return true;
    }
    case XCB_MOTION_NOTIFY: {
        auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
        if (e->event != window) return false;
        forward(QEvent::MouseMove, e->event_x, e->event_y, e->root_x, e->root_y, Qt::NoButton, e->state);
        return true;
    }
    default:
        return false;
    }
}

void OverlayPointerCatcher::forward(QEvent::Type type, int x, int y, int rootX, int rootY, Qt::MouseButton button,
                                    std::uint16_t state) {
    if (!target) return;
    // A press gives the overlay the keyboard, as a press on the overlay itself would.
    if (type == QEvent::MouseButtonPress)
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, static_cast<xcb_window_t>(target->winId()), XCB_CURRENT_TIME);
    const qreal ratio = target->devicePixelRatio();
    // The buttons held after the event: X reports those held before it.
    bool left = state & XCB_BUTTON_MASK_1;
    if (type == QEvent::MouseButtonPress) left = true;
    if (type == QEvent::MouseButtonRelease) left = false;
    // X gives device pixels and Qt expects logical ones: with a ratio of 2, an event at x 300
    // becomes 150.
    const QPointF local(x / ratio, y / ratio);
    const QPointF global(rootX / ratio, rootY / ratio);
    QMouseEvent mouse(type, local, local, global, button, left ? Qt::LeftButton : Qt::NoButton, modifiersOf(state),
                      QPointingDevice::primaryPointingDevice());
    QCoreApplication::sendEvent(target, &mouse);
}

}  // namespace brivel
