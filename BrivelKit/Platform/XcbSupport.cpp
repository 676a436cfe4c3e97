/*
 * Wraps the XCB connection and the window queries the screen capture needs, and builds the list of
 * displays and windows to choose from. ScreenRect math is plain integer arithmetic. XcbConnection
 * opens $DISPLAY, finds the screen it names and answers atom, property, ancestry and process
 * questions with one blocking round trip each, every reply freed through XcbReply.
 * ScreenContentSourceLive::content opens its own connection per call, reads RandR monitors
 * (falling back to the whole screen) and walks the window manager's client list. Each window's
 * geometry, process, application and title come from its properties, with Latin-1 STRING values
 * converted to UTF-8.
 */
#include "XcbSupport.h"

#include <xcb/res.h>

#include <algorithm>

namespace brivel {

bool ScreenRect::intersects(const ScreenRect& other) const { return !intersection(other).isEmpty(); }

ScreenRect ScreenRect::intersection(const ScreenRect& other) const {
    const int left = std::max(x, other.x);
    const int top = std::max(y, other.y);
    const int right = std::min(x + width, other.x + other.width);
    const int bottom = std::min(y + height, other.y + other.height);
    // An empty result keeps the clamped corner: {0,0,100,100} with {50,80,100,100} gives
    // {50,80,50,20}; with {200,0,10,10} right is 100, not past left 200, so {200,0,0,0}.
    if (right <= left || bottom <= top) return {left, top, 0, 0};
    return {left, top, right - left, bottom - top};
}

std::string xError(const char* what, const xcb_generic_error_t* error) {
    // A null error is reported as code 0.
    return std::string(what) + " (X error " + std::to_string(error ? error->error_code : 0) + ")";
}

std::string latin1ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            // Every byte of 0x80 or above is a code point below 0x100, so it becomes exactly two
            // UTF-8 bytes: 0xE9 gives 0xC3 (0xC0|3) and 0xA9 (0x80|0x29). The reserve is therefore
            // only a lower bound.
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

XcbConnection::XcbConnection() {
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    // A null connection is treated like XCB_CONN_ERROR; otherwise the error is read from the
    // returned connection, which must then still be disconnected.
    const int failure = connection ? xcb_connection_has_error(connection) : XCB_CONN_ERROR;
    if (failure) {
        if (connection) xcb_disconnect(connection);
        connection = nullptr;
        const char* display = std::getenv("DISPLAY");
        // The message names the cause: DISPLAY unset or empty, a display name the library could
        // not parse, or else a refusal by the server.
        std::string reason = !display || !*display ? "no X display is set (DISPLAY is empty)"
                             : failure == XCB_CONN_CLOSED_PARSE_ERR
                                 ? std::string("the X display name \"") + display + "\" is not valid"
                                 : std::string("the X server at \"") + display + "\" refused the connection";
        throw ScreenCaptureError(ScreenCaptureError::Kind::accessDenied, "cannot connect to the X display: " + reason);
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // Steps the roots iterator to the screen number parsed from DISPLAY; if the list runs out
    // first, rem is 0 and the display counts as having no screen.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) {
        xcb_disconnect(connection);
        connection = nullptr;
        throw ScreenCaptureError(ScreenCaptureError::Kind::unavailable, "the X display has no screen");
    }
    // The screen data belongs to the connection's setup, so this pointer is valid only while the
    // connection is open.
    screenInfo = it.data;
}

XcbConnection::~XcbConnection() {
    if (connection) xcb_disconnect(connection);
}

xcb_atom_t XcbConnection::atom(std::string_view name) {
    // only_if_exists is 0, so a missing atom is created; a failed reply yields XCB_ATOM_NONE.
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::optional<std::string> XcbConnection::property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                                   std::uint32_t maxLength) {
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, maxLength / 4 + 1), nullptr));
    // A missing property comes back with type None, which is reported as none rather than as an
    // empty string.
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const int length = xcb_get_property_value_length(reply.get());
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())), static_cast<std::size_t>(length));
}

std::optional<std::uint32_t> XcbConnection::cardinal(xcb_window_t window, std::string_view name) {
    auto bytes = property(window, atom(name), XCB_ATOM_CARDINAL, 4);
    if (!bytes || bytes->size() < 4) return std::nullopt;
    std::uint32_t value = 0;
    // The four bytes are copied as they are, in the byte order XCB delivers 32-bit values in.
    std::copy_n(bytes->data(), 4, reinterpret_cast<char*>(&value));
    return value;
}

std::vector<xcb_window_t> XcbConnection::windowList(xcb_window_t window, std::string_view name) {
    // Up to 1 MiB of window IDs; a trailing partial group of fewer than four bytes is dropped by
    // the division.
    auto bytes = property(window, atom(name), XCB_ATOM_WINDOW, 1 << 20);
    std::vector<xcb_window_t> list;
    if (!bytes) return list;
    list.resize(bytes->size() / 4);
    std::copy_n(bytes->data(), list.size() * 4, reinterpret_cast<char*>(list.data()));
    return list;
}

std::optional<xcb_window_t> XcbConnection::topLevel(xcb_window_t window) {
    xcb_window_t current = window;
    // At most 16 steps up; a deeper tree, or a failed query such as for a window destroyed
    // meanwhile, gives none.
    for (int depth = 0; depth < 16; ++depth) {
        XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr));
        if (!tree) return std::nullopt;
        // A window whose parent is the root is the top level; a parent of None means the window is
        // itself a root.
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) return current;
        current = tree->parent;
    }
    return std::nullopt;
}

std::optional<xcb_window_t> XcbConnection::clientOf(xcb_window_t topLevelWindow) {
    const xcb_atom_t wmState = atom("WM_STATE");
    // Only the presence of WM_STATE matters, so it is read with any type and a short length.
    auto hasState = [&](xcb_window_t w) { return property(w, wmState, XCB_ATOM_ANY, 8).has_value(); };
    if (hasState(topLevelWindow)) return topLevelWindow;
    std::vector<xcb_window_t> level{topLevelWindow};
    // Breadth-first over children, then grandchildren; the first window in query order carrying
    // WM_STATE wins, and nothing deeper is searched.
    for (int depth = 0; depth < 2; ++depth) {
        std::vector<xcb_window_t> next;
        for (xcb_window_t w : level) {
            XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, w), nullptr));
            if (!tree) continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
                if (hasState(children[i])) return children[i];
                next.push_back(children[i]);
            }
        }
        level = std::move(next);
    }
    return std::nullopt;
}

std::optional<std::int64_t> XcbConnection::creatorProcess(xcb_window_t window) {
    // Asks X-Resource for the local PID of the window's owner; only a returned value whose mask
    // has the PID bit and at least one word counts.
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    XcbReply<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &spec), nullptr));
    if (!reply) return std::nullopt;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(it.data) >= 1) {
            return static_cast<std::int64_t>(*xcb_res_client_id_value_value(it.data));
        }
    }
    return std::nullopt;
}

// ---- content ----

namespace {

std::string atomName(XcbConnection& x, xcb_atom_t atom) {
    XcbReply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(x.get(), xcb_get_atom_name(x.get(), atom), nullptr));
    if (!reply) return {};
    return std::string(xcb_get_atom_name_name(reply.get()), static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

}  // namespace

}  // namespace brivel

#include <xcb/randr.h>

namespace brivel {

ScreenContent ScreenContentSourceLive::content() {
    // A fresh connection per call, closed when content returns.
    XcbConnection x;
    ScreenContent content;

    XcbReply<xcb_randr_get_monitors_reply_t> monitors(
        xcb_randr_get_monitors_reply(x.get(), xcb_randr_get_monitors(x.get(), x.root(), 1), nullptr));
    if (monitors) {
        for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            const xcb_randr_monitor_info_t* m = it.data;
            ScreenDisplayInfo display;
            // A monitor's id is its first output when it has one, otherwise its name atom.
            display.id = xcb_randr_monitor_info_outputs_length(m) > 0 ? xcb_randr_monitor_info_outputs(m)[0] : m->name;
            display.name = atomName(x, m->name);
            display.frame = {m->x, m->y, m->width, m->height};
            display.isPrimary = m->primary != 0;
            content.displays.push_back(std::move(display));
        }
    }
    // Without RandR monitors, a single primary display with id 0 covers the whole root screen.
    if (content.displays.empty()) {
        content.displays.push_back(
            {0, "screen", {0, 0, x.screen()->width_in_pixels, x.screen()->height_in_pixels}, true});
    }

    std::vector<xcb_window_t> clients = x.windowList(x.root(), "_NET_CLIENT_LIST_STACKING");
    // The stacking list is tried first; the plain client list is used when a window manager sets
    // only that.
    if (clients.empty()) clients = x.windowList(x.root(), "_NET_CLIENT_LIST");
    const xcb_atom_t utf8 = x.atom("UTF8_STRING");
    const xcb_atom_t netName = x.atom("_NET_WM_NAME");
    const xcb_atom_t gtkApplicationID = x.atom("_GTK_APPLICATION_ID");
    for (xcb_window_t client : clients) {
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), client), nullptr));
        // Windows not viewable, or gone between listing and query, are skipped.
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), client), nullptr));
        // Geometry is relative to the parent, often a frame, so the origin is translated into root
        // coordinates instead.
        XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
            x.get(), xcb_translate_coordinates(x.get(), client, x.root(), 0, 0), nullptr));
        if (!geometry || !origin) continue;

        ScreenWindowInfo window;
        window.id = client;
        // frameID falls back to the client itself when the walk up fails.
        window.frameID = x.topLevel(client).value_or(client);
        window.frame = {origin->dst_x, origin->dst_y, geometry->width, geometry->height};
        // The PID the client declares comes first; X-Resource is asked only when it is missing.
        if (auto pid = x.cardinal(client, "_NET_WM_PID")) {
            window.processID = *pid;
        } else {
            window.processID = x.creatorProcess(client);
        }
        std::string instance;
        std::string klass;
        if (auto wmClass = x.property(client, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
            // Two STRING (ISO 8859-1) names, each ended by a NUL.
            const std::size_t split = wmClass->find('\0');
            instance = latin1ToUtf8(wmClass->substr(0, split));
            if (split != std::string::npos) {
                std::string second = wmClass->substr(split + 1);
                // The class name is also cut at its own NUL, so trailing bytes do not leak into
                // it.
                if (auto end = second.find('\0'); end != std::string::npos) second.resize(end);
                klass = latin1ToUtf8(second);
            }
        }
        if (auto id = x.property(client, gtkApplicationID, utf8)) window.applicationID = *id;
        // Application ID: the GTK ID when present and non-empty, else the class, else the
        // instance; the name never uses the GTK ID.
        if (window.applicationID.empty()) window.applicationID = klass.empty() ? instance : klass;
        window.applicationName = klass.empty() ? instance : klass;
        // Titles are tried as UTF-8 _NET_WM_NAME, then WM_NAME typed STRING, then WM_NAME typed
        // UTF-8.
        if (auto title = x.property(client, netName, utf8)) {
            window.title = *title;
        } else if (auto plain = x.property(client, XCB_ATOM_WM_NAME, XCB_ATOM_STRING)) {
            window.title = latin1ToUtf8(*plain);  // a STRING property is ISO 8859-1
        } else if (auto modern = x.property(client, XCB_ATOM_WM_NAME, utf8)) {
            window.title = *modern;
        }
        content.windows.push_back(std::move(window));
    }
    return content;
}

}  // namespace brivel
