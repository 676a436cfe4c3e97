#include "GlobalKeyGrabberLive.h"

#include "XcbSupport.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace brivel {

namespace {

constexpr std::uint32_t numLockKeysym = 0xff7f;
constexpr std::uint16_t chordModifiers = KeyChord::shift | KeyChord::control | KeyChord::alt | KeyChord::super;
constexpr std::uint8_t badAccess = 10;

}  // namespace

GlobalKeyGrabberLive::GlobalKeyGrabberLive() {
    try {
        connection = std::make_unique<XcbConnection>();
    } catch (const std::exception&) {
        connection.reset();
    }
}

GlobalKeyGrabberLive::~GlobalKeyGrabberLive() { ungrabAll(); }

std::vector<std::uint8_t> GlobalKeyGrabberLive::keycodesOf(std::uint32_t keysym) {
    std::vector<std::uint8_t> codes;
    const xcb_setup_t* setup = xcb_get_setup(connection->get());
    const int first = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbReply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection->get(), xcb_get_keyboard_mapping(connection->get(), setup->min_keycode, count), nullptr));
    if (!mapping) return codes;
    const int perCode = mapping->keysyms_per_keycode;
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(mapping.get());
    for (int code = 0; code < count; ++code) {
        for (int column = 0; column < perCode && code * perCode + column < length; ++column) {
            if (symbols[code * perCode + column] == keysym) {
                codes.push_back(static_cast<std::uint8_t>(first + code));
                break;
            }
        }
    }
    return codes;
}

std::uint16_t GlobalKeyGrabberLive::numLockMask() {
    const std::vector<std::uint8_t> numLock = keycodesOf(numLockKeysym);
    XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection->get(), xcb_get_modifier_mapping(connection->get()), nullptr));
    if (!mapping || numLock.empty()) return XCB_MOD_MASK_2;  // where servers put it by default
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            if (std::find(numLock.begin(), numLock.end(), codes[modifier * perModifier + i]) != numLock.end())
                return static_cast<std::uint16_t>(1u << modifier);
        }
    }
    return XCB_MOD_MASK_2;
}

Result<void, KeyGrabError> GlobalKeyGrabberLive::grab(const KeyChord& chord) {
    if (!connection || connection->hasError())
        return fail(KeyGrabError{KeyGrabError::Kind::unavailable, "no X display"});
    ungrab(chord);
    Grab grab{chord, keycodesOf(chord.keysym)};
    if (grab.keycodes.empty())
        return fail(KeyGrabError{KeyGrabError::Kind::noSuchKey, "no key produces keysym " + std::to_string(chord.keysym)});
    const std::uint16_t numLock = numLockMask();
    const std::uint16_t variants[] = {0, XCB_MOD_MASK_LOCK, numLock, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock)};
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint8_t code : grab.keycodes) {
        for (std::uint16_t extra : variants) {
            cookies.push_back(xcb_grab_key_checked(connection->get(), 1, connection->root(),
                                                   static_cast<std::uint16_t>(chord.modifiers | extra), code,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    std::optional<KeyGrabError> refused;
    for (const xcb_void_cookie_t cookie : cookies) {
        xcb_generic_error_t* error = xcb_request_check(connection->get(), cookie);
        if (error && !refused) {
            refused = KeyGrabError{error->error_code == badAccess ? KeyGrabError::Kind::taken : KeyGrabError::Kind::unavailable,
                                   "GrabKey failed with X error " + std::to_string(error->error_code)};
        }
        std::free(error);
    }
    if (refused) {
        release(grab);
        return fail(std::move(*refused));
    }
    grabs.push_back(std::move(grab));
    return {};
}

void GlobalKeyGrabberLive::release(const Grab& grab) {
    for (std::uint8_t code : grab.keycodes)
        xcb_ungrab_key(connection->get(), code, connection->root(), XCB_MOD_MASK_ANY);
    // A round trip: once this returns the server has given the keys back, so another client
    // (or this process's next grabber) can take them at once.
    std::free(xcb_get_input_focus_reply(connection->get(), xcb_get_input_focus(connection->get()), nullptr));
}

void GlobalKeyGrabberLive::ungrab(const KeyChord& chord) {
    const auto it = std::find_if(grabs.begin(), grabs.end(), [&](const Grab& g) { return g.chord == chord; });
    if (it == grabs.end()) return;
    if (connection && !connection->hasError()) release(*it);
    grabs.erase(it);
}

void GlobalKeyGrabberLive::ungrabAll() {
    while (!grabs.empty()) ungrab(grabs.front().chord);
}

int GlobalKeyGrabberLive::fileDescriptor() const {
    return connection && !connection->hasError() ? xcb_get_file_descriptor(connection->get()) : -1;
}

std::vector<KeyChord> GlobalKeyGrabberLive::takePresses() {
    std::vector<KeyChord> presses;
    if (!connection || connection->hasError()) return presses;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection->get())) {
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
            const std::uint16_t modifiers = press->state & chordModifiers;
            for (const Grab& grab : grabs) {
                const bool key = std::find(grab.keycodes.begin(), grab.keycodes.end(), press->detail) != grab.keycodes.end();
                if (key && grab.chord.modifiers == modifiers) {
                    presses.push_back(grab.chord);
                    break;
                }
            }
        }
        std::free(event);
    }
    return presses;
}

}  // namespace brivel
