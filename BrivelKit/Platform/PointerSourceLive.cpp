/*
 * Answers pointer queries over an XCB connection that is opened on the first call. If that connect
 * fails, every query from then on answers none. A broken connection also answers none on each
 * query and is never reopened.
 */
#include "PointerSourceLive.h"

#include "XcbSupport.h"

#include <xcb/xcb.h>

#include <exception>

namespace brivel {

PointerSourceLive::PointerSourceLive() = default;
PointerSourceLive::~PointerSourceLive() = default;

std::optional<PointerState> PointerSourceLive::query() {
    if (unavailable) return std::nullopt;
    if (!connection) {
        try {
            connection = std::make_unique<XcbConnection>();
        } catch (const std::exception&) {
            unavailable = true;
            return std::nullopt;
        }
    }
    if (connection->hasError()) return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    XcbReply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(connection->get(), xcb_query_pointer(connection->get(), connection->root()), &error));
    // The error is freed unread; only a missing reply decides that the answer is none.
    std::free(error);
    if (!reply || !reply->same_screen) return std::nullopt;
    // The position and the button state come from the same reply, so both describe one instant.
    return PointerState{static_cast<double>(reply->root_x), static_cast<double>(reply->root_y),
                        (reply->mask & XCB_BUTTON_MASK_1) != 0};
}

}  // namespace brivel
