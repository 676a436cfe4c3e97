#pragma once
// Thin RAII over the XCB pieces the screen capture uses: the connection, reply
// pointers, atoms and window properties.

#include "ScreenCapture.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivel {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// The protocol's error codes the capture tells apart.
constexpr std::uint8_t badMatch = 8;
constexpr std::uint8_t badWindow = 3;
constexpr std::uint8_t badDrawable = 9;

// "what (X error N)".
std::string xError(const char* what, const xcb_generic_error_t* error);

// ISO 8859-1 text (the X STRING type, as in WM_NAME) as UTF-8.
std::string latin1ToUtf8(std::string_view text);

class XcbConnection {
public:
    // Connects to $DISPLAY. Throws ScreenCaptureError: accessDenied when there is
    // no display or the X server refuses the connection (the reason in its
    // message), unavailable when the display has no screen.
    XcbConnection();
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* get() const { return connection; }
    xcb_screen_t* screen() const { return screenInfo; }
    xcb_window_t root() const { return screenInfo->root; }
    bool hasError() const { return xcb_connection_has_error(connection) != 0; }

    xcb_atom_t atom(std::string_view name);
    // The property's raw bytes, none when it is missing.
    std::optional<std::string> property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                        std::uint32_t maxLength = 4096);
    std::optional<std::uint32_t> cardinal(xcb_window_t window, std::string_view name);
    std::vector<xcb_window_t> windowList(xcb_window_t window, std::string_view name);
    // The window's top-level ancestor (a child of the root), or none when it is gone.
    std::optional<xcb_window_t> topLevel(xcb_window_t window);
    // The client inside a top-level frame: the window that carries WM_STATE, searched two levels deep.
    std::optional<xcb_window_t> clientOf(xcb_window_t topLevel);
    // The process that created the window (X-Resource), none for remote clients.
    std::optional<std::int64_t> creatorProcess(xcb_window_t window);

private:
    xcb_connection_t* connection = nullptr;
    xcb_screen_t* screenInfo = nullptr;
};

}  // namespace brivel
