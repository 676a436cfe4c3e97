/*
 * Switches the accessibility bus's session-wide IsEnabled property on when it is off, and back off
 * only if this process was the one that switched it on. turnOn reads the property fresh, writes
 * true, records that in turnedOn and registers an exit handler once. restore writes false only
 * while turnedOn is set. Both hold the one mutex, and each read or write goes through property(),
 * which opens, uses and closes a private session-bus connection of its own.
 */
#include "SessionAccessibilitySwitch.h"

#include <dbus/dbus.h>

#include <cstdlib>

namespace brivel {

SessionAccessibilitySwitch& SessionAccessibilitySwitch::instance() {
    static SessionAccessibilitySwitch* value = new SessionAccessibilitySwitch;  // used at exit too
    return *value;
}

void SessionAccessibilitySwitch::turnOn() {
    std::lock_guard guard(lock);
    // Read every time: another program may have turned it off since this one turned it on.
    const std::optional<bool> was = property(std::nullopt);
    if (!was || *was) return;  // unknown, or on already (then not ours to give back, unless we turned it on)
    // If the write fails, turnedOn stays false, so restore() will not switch off what this process
    // never switched on.
    if (!property(true)) return;
    turnedOn = true;
    // std::atexit returns 0 on success, so the handler is registered once per process even across
    // repeated turnOn/restore cycles, and a failed registration is tried again on the next turnOn.
    if (!exitHook) exitHook = std::atexit([] { instance().restore(); }) == 0;
}

void SessionAccessibilitySwitch::restore() {
    std::lock_guard guard(lock);
    if (!turnedOn) return;
    // Cleared before the write, so a failed write is not retried, and the exit handler does
    // nothing after an explicit restore.
    turnedOn = false;
    property(false);
}

std::optional<bool> SessionAccessibilitySwitch::property(std::optional<bool> value) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!bus) {
        dbus_error_free(&error);
        return std::nullopt;
    }
    // Losing the bus must not end the whole process.
    dbus_connection_set_exit_on_disconnect(bus, false);
    std::optional<bool> result;
    DBusMessage* message = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                                        value ? "Set" : "Get");
    if (message) {
        const char* interface = "org.a11y.Status";
        const char* name = "IsEnabled";
        DBusMessageIter args;
        dbus_message_iter_init_append(message, &args);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &interface);
        dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &name);
        if (value) {
            DBusMessageIter variant;
            const dbus_bool_t on = *value ? TRUE : FALSE;
            dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "b", &variant);
            dbus_message_iter_append_basic(&variant, DBUS_TYPE_BOOLEAN, &on);
            dbus_message_iter_close_container(&args, &variant);
        }
        // Waits at most 200 ms, so an absent or stalled accessibility bus gives a null reply with
        // error set, and the result stays empty.
        DBusMessage* reply = dbus_connection_send_with_reply_and_block(bus, message, 200, &error);
        // A reply to Set is taken as success without being read.
        if (reply && value) {
            result = *value;
        } else if (reply) {
            DBusMessageIter read;
            DBusMessageIter variant;
            // Get answers with a variant, and anything other than a variant holding a boolean
            // leaves the result empty.
            if (dbus_message_iter_init(reply, &read) && dbus_message_iter_get_arg_type(&read) == DBUS_TYPE_VARIANT) {
                dbus_message_iter_recurse(&read, &variant);
                if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN) {
                    dbus_bool_t on = FALSE;
                    dbus_message_iter_get_basic(&variant, &on);
                    result = on != FALSE;
                }
            }
        }
        if (reply) dbus_message_unref(reply);
        dbus_message_unref(message);
    }
    dbus_error_free(&error);
    // A private connection has to be closed before its last reference is dropped.
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    return result;
}

}  // namespace brivel
