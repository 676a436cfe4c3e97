#include "ElementAccessibilityLive.h"

#include "SessionAccessibilitySwitch.h"
#include "XcbSupport.h"

#include "Foundation/SerialQueue.h"

#include <atspi/atspi.h>
#include <dbus/dbus.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace brivel {

bool& ElementAccessibility::callFailed() {
    thread_local bool failed = false;
    return failed;
}

std::shared_ptr<ElementAccessibility> makeElementAccessibilityLive() {
    return std::make_shared<ElementAccessibilityLive>();
}

namespace {

// The one thread of the process that talks to libatspi. Made on first use and never destroyed:
// elements may be let go of until the very end of the process.
struct AccessibilityThread {
    SerialQueue queue{"brivel.accessibility"};
    GMainContext* context = nullptr;  // dispatches the bus connection, on `queue` only
    bool started = false;
};

AccessibilityThread& accessibilityThread() {
    static AccessibilityThread* thread = new AccessibilityThread;
    return *thread;
}

// What the library keeps of an application's elements between calls: their states only, read
// afresh where they matter (nothing here follows the bus's change events). Not nothing: the
// library reads a new application's elements in one batch whose answer it handles while the
// connection is being dispatched inside a call of ours, and an element whose states it may not
// keep is asked for them there, which waits for the dispatch it runs in, for ever.
constexpr AtspiCache keptOfElements = ATSPI_CACHE_STATES;

// On the accessibility thread: connects to the bus once, and from then on the connection is
// served by this thread's own main context.
void startOnBus() {
    AccessibilityThread& t = accessibilityThread();
    if (t.started) return;
    t.started = true;
    atspi_init();  // a second call in the process does nothing
    atspi_set_timeout(ElementAccessibilityLive::messageTimeoutMs, ElementAccessibilityLive::startupTimeoutMs);
    t.context = g_main_context_new();
    atspi_set_main_context(t.context);
    // Before the first application is met: the library keeps nothing at all until a mask is set.
    if (AtspiAccessible* desktop = atspi_get_desktop(0)) {
        atspi_accessible_set_cache_mask(desktop, keptOfElements);
        g_object_unref(desktop);
    }
    // Nothing here follows the bus's events or its cache announcements. Their handlers ask the
    // announcing application for more while the bus is being dispatched inside a call of ours,
    // which waits for itself: they are not received at all.
    if (DBusConnection* bus = atspi_get_a11y_bus()) {
        static const char* const rules[] = {
            "type='signal',interface='org.a11y.atspi.Cache'",
            "type='signal',interface='org.a11y.atspi.Cache',member='AddAccessible'",
            "type='signal',interface='org.a11y.atspi.Cache',member='RemoveAccessible'",
            "type='signal',interface='org.a11y.atspi.Event.Object',member='ChildrenChanged'",
            "type='signal',interface='org.a11y.atspi.Event.Object',member='PropertyChange'",
            "type='signal',interface='org.a11y.atspi.Event.Object',member='StateChanged'",
        };
        for (const char* rule : rules) dbus_bus_remove_match(bus, rule, nullptr);
        dbus_connection_flush(bus);
    }
}

// Handles what arrived on the connection meanwhile (signals, deferred replies), so nothing
// piles up between two calls.
void dispatchPending() {
    AccessibilityThread& t = accessibilityThread();
    if (!t.context) return;
    for (int i = 0; i < 256 && g_main_context_iteration(t.context, FALSE); ++i) {
    }
}

// libatspi opens a connection of its own to each application that offers one (GTK's do) and serves
// it from the process's default GLib main context, the one the GUI thread's event loop iterates:
// the library's handlers would run there, beside this thread's calls into it, and corrupt its
// state. Each such connection is handed to this thread's context as soon as it is met.
void serveHere(AtspiApplication* application) {
    AccessibilityThread& t = accessibilityThread();
    if (application && application->bus && t.context)
        atspi_dbus_connection_setup_with_g_main(application->bus, t.context);  // nothing when it is already
}

void serveApplicationsHere() {
    AtspiAccessible* desktop = atspi_get_desktop(0);
    if (!desktop) return;
    for (guint i = 0; desktop->children && i < desktop->children->len; ++i) {
        auto* application = static_cast<AtspiAccessible*>(g_ptr_array_index(desktop->children, i));
        if (application) serveHere(application->parent.app);
    }
    g_object_unref(desktop);
}

// Runs `work` on the accessibility thread and gives its result; a failure it noted is noted on
// the calling thread too.
template <class Work>
auto onBus(Work work) -> std::invoke_result_t<Work> {
    using Result = std::invoke_result_t<Work>;
    bool failed = false;
    const auto run = [&]() -> Result {
        bool& flag = ElementAccessibility::callFailed();
        const bool before = flag;
        flag = false;
        startOnBus();
        if constexpr (std::is_void_v<Result>) {
            work();
            dispatchPending();
            serveApplicationsHere();
            failed = flag;
            flag = before || failed;
        } else {
            Result result = work();
            dispatchPending();
            serveApplicationsHere();
            failed = flag;
            flag = before || failed;
            return result;
        }
    };
    SerialQueue& queue = accessibilityThread().queue;
    if (queue.isCurrent()) return run();
    if constexpr (std::is_void_v<Result>) {
        queue.sync(run);
        if (failed) ElementAccessibility::callFailed() = true;
    } else {
        Result result = queue.sync(run);
        if (failed) ElementAccessibility::callFailed() = true;
        return result;
    }
}

// Owns one reference to a libatspi object; the reference is dropped on the accessibility thread.
class AtspiElement final : public AccessibleElement {
public:
    explicit AtspiElement(AtspiAccessible* adopted) : object(adopted) {}
    ~AtspiElement() override {
        if (!object) return;
        SerialQueue& queue = accessibilityThread().queue;
        if (queue.isCurrent()) {
            g_object_unref(object);
        } else {
            queue.async([o = object] { g_object_unref(o); });
        }
    }
    AtspiElement(const AtspiElement&) = delete;
    AtspiElement& operator=(const AtspiElement&) = delete;

    AtspiAccessible* get() const { return object; }

    bool sameAs(const AccessibleElement& other) const override {
        const auto* o = dynamic_cast<const AtspiElement*>(&other);
        if (!o || !o->object || !object) return false;
        if (o->object == object) return true;
        const AtspiObject* a = ATSPI_OBJECT(object);
        const AtspiObject* b = ATSPI_OBJECT(o->object);
        if (!a->path || !b->path || std::strcmp(a->path, b->path) != 0) return false;
        const char* busA = a->app ? a->app->bus_name : nullptr;
        const char* busB = b->app ? b->app->bus_name : nullptr;
        return busA && busB && std::strcmp(busA, busB) == 0;
    }

private:
    AtspiAccessible* object;
};

AccessibleRef adopt(AtspiAccessible* object) {
    if (!object) return nullptr;
    serveHere(ATSPI_OBJECT(object)->app);
    return std::make_shared<AtspiElement>(object);
}

AtspiAccessible* raw(const AccessibleRef& element) {
    const auto* e = dynamic_cast<const AtspiElement*>(element.get());
    return e ? e->get() : nullptr;
}

// Consumes the error. A message that was never answered, or a bus that is gone,
// raises the thread's failure flag; an element that no longer exists does not.
// The bus says "Did not receive a reply ... the reply timeout expired", the library "timeout
// from dbind": the words are matched whatever their case.
void note(GError* error) {
    if (!error) return;
    std::string message = error->message ? error->message : "";
    std::transform(message.begin(), message.end(), message.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const bool noAnswer = message.find("noreply") != std::string::npos ||
                          message.find("timeout") != std::string::npos ||
                          message.find("timed out") != std::string::npos ||
                          message.find("disconnected") != std::string::npos ||
                          message.find("did not receive a reply") != std::string::npos;
    if (noAnswer) ElementAccessibility::callFailed() = true;
    g_error_free(error);
}

// Whether the element's application answers a question now: a call it did not answer in time
// raises the thread's failure flag (a gone element answers with an error of another kind).
bool answers(AtspiAccessible* object) {
    const bool failedBefore = std::exchange(ElementAccessibility::callFailed(), false);
    GError* error = nullptr;
    atspi_accessible_get_role(object, &error);
    note(error);
    const bool answered = !ElementAccessibility::callFailed();
    ElementAccessibility::callFailed() = failedBefore || !answered;
    return answered;
}

std::optional<std::string> takeString(gchar* text) {
    if (!text) return std::nullopt;
    std::string value(text);
    g_free(text);
    return value;
}

}  // namespace

ElementAccessibilityLive::ElementAccessibilityLive() = default;

ElementAccessibilityLive::~ElementAccessibilityLive() = default;

bool ElementAccessibilityLive::isAvailable() {
    return onBus([] {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        if (!desktop) return false;
        g_object_unref(desktop);
        return true;
    });
}

std::vector<DesktopWindow> ElementAccessibilityLive::windows() {
    return onBus([this] { return windowsOnBus(); });
}

std::optional<DesktopPoint> ElementAccessibilityLive::windowOrigin(std::uint32_t window) {
    std::lock_guard guard(originLock);
    try {
        if (!originDisplay || originDisplay->hasError()) originDisplay = std::make_unique<XcbConnection>();
    } catch (const ScreenCaptureError&) {
        originDisplay.reset();
        return std::nullopt;
    }
    XcbConnection& x = *originDisplay;
    XcbReply<xcb_translate_coordinates_reply_t> origin(
        xcb_translate_coordinates_reply(x.get(), xcb_translate_coordinates(x.get(), window, x.root(), 0, 0), nullptr));
    if (!origin) return std::nullopt;
    return DesktopPoint{double(origin->dst_x), double(origin->dst_y)};
}

std::vector<DesktopWindow> ElementAccessibilityLive::windowsOnBus() {
    std::vector<DesktopWindow> result;
    try {
        if (!display || display->hasError()) display = std::make_unique<XcbConnection>();
    } catch (const ScreenCaptureError&) {
        display.reset();
        return result;
    }
    XcbConnection& x = *display;
    std::vector<xcb_window_t> clients = x.windowList(x.root(), "_NET_CLIENT_LIST_STACKING");
    if (clients.empty()) clients = x.windowList(x.root(), "_NET_CLIENT_LIST");
    const xcb_atom_t stateAtom = x.atom("_NET_WM_STATE");
    const xcb_atom_t hiddenAtom = x.atom("_NET_WM_STATE_HIDDEN");
    const xcb_atom_t typeAtom = x.atom("_NET_WM_WINDOW_TYPE");
    const xcb_atom_t normalType = x.atom("_NET_WM_WINDOW_TYPE_NORMAL");
    const xcb_atom_t dialogType = x.atom("_NET_WM_WINDOW_TYPE_DIALOG");
    const xcb_atom_t utilityType = x.atom("_NET_WM_WINDOW_TYPE_UTILITY");
    const xcb_atom_t gtkApplicationID = x.atom("_GTK_APPLICATION_ID");
    const xcb_atom_t utf8 = x.atom("UTF8_STRING");
    const auto atoms = [&](xcb_window_t w, xcb_atom_t property) {
        std::vector<xcb_atom_t> list;
        if (auto bytes = x.property(w, property, XCB_ATOM_ATOM)) {
            list.resize(bytes->size() / sizeof(xcb_atom_t));
            std::memcpy(list.data(), bytes->data(), list.size() * sizeof(xcb_atom_t));
        }
        return list;
    };

    for (auto it = clients.rbegin(); it != clients.rend(); ++it) {  // the list runs bottom to top
        const xcb_window_t client = *it;
        XcbReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), client), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) continue;
        const std::vector<xcb_atom_t> state = atoms(client, stateAtom);
        if (std::find(state.begin(), state.end(), hiddenAtom) != state.end()) continue;
        XcbReply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), client), nullptr));
        XcbReply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
            x.get(), xcb_translate_coordinates(x.get(), client, x.root(), 0, 0), nullptr));
        if (!geometry || !origin) continue;

        DesktopWindow window;
        window.id = client;
        window.rect = {double(origin->dst_x), double(origin->dst_y), double(geometry->width), double(geometry->height)};
        window.bounds = window.rect;
        if (auto top = x.topLevel(client); top && *top != client) {
            XcbReply<xcb_get_geometry_reply_t> frame(
                xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), *top), nullptr));
            if (frame) {
                const double border = frame->border_width;
                window.bounds = {frame->x - 0.0, frame->y - 0.0, frame->width + 2 * border, frame->height + 2 * border};
            }
        }
        if (auto pid = x.cardinal(client, "_NET_WM_PID")) {
            window.pid = static_cast<std::int32_t>(*pid);
        } else if (auto creator = x.creatorProcess(client)) {
            window.pid = static_cast<std::int32_t>(*creator);
        }
        const std::vector<xcb_atom_t> types = atoms(client, typeAtom);
        const bool ordinary = types.empty() || types.front() == normalType || types.front() == dialogType ||
                              types.front() == utilityType;
        window.layer = ordinary ? 0 : 1;
        if (auto id = x.property(client, gtkApplicationID, utf8)) window.applicationID = *id;
        if (window.applicationID.empty()) {
            if (auto wmClass = x.property(client, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
                const std::size_t split = wmClass->find('\0');
                std::string klass = split == std::string::npos ? std::string() : wmClass->substr(split + 1);
                if (auto end = klass.find('\0'); end != std::string::npos) klass.resize(end);
                window.applicationID = klass.empty() ? wmClass->substr(0, split) : klass;
            }
        }
        result.push_back(std::move(window));
    }
    return result;
}

std::optional<std::string> ElementAccessibilityLive::applicationID(std::int32_t pid) {
    return onBus([&]() -> std::optional<std::string> {
        for (const DesktopWindow& w : windowsOnBus()) {
            if (w.pid == pid && !w.applicationID.empty()) return w.applicationID;
        }
        return std::nullopt;
    });
}

AccessibleRef ElementAccessibilityLive::application(std::int32_t pid) {
    return onBus([&]() -> AccessibleRef {
        AtspiAccessible* desktop = atspi_get_desktop(0);
        if (!desktop) return nullptr;
        AccessibleRef found;
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(desktop, &error);
        note(error);
        for (gint i = count - 1; i >= 0 && !found; --i) {  // the newest application last
            error = nullptr;
            AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, &error);
            if (error) {
                // A dead application on the registry's list: not a failure of the look-up.
                g_error_free(error);
                if (app) g_object_unref(app);
                continue;
            }
            if (!app) continue;
            GError* pidError = nullptr;
            const guint appPid = atspi_accessible_get_process_id(app, &pidError);
            serveHere(ATSPI_OBJECT(app)->app);  // first met here, as a rule, and its own connection opened just now
            if (pidError) g_error_free(pidError);
            if (!pidError && static_cast<std::int32_t>(appPid) == pid) {
                atspi_accessible_set_cache_mask(app, keptOfElements);
                found = adopt(app);
            } else {
                g_object_unref(app);
            }
        }
        g_object_unref(desktop);
        return found;
    });
}

void ElementAccessibilityLive::exposeContent(const AccessibleRef&) {
    // Applications (browsers among them) expose their full content while the session says
    // assistive technology is on: switched on when it is off, and given back later.
    SessionAccessibilitySwitch::instance().turnOn();
}

void ElementAccessibilityLive::restoreContentExposure() { SessionAccessibilitySwitch::instance().restore(); }

std::optional<DesktopRect> ElementAccessibilityLive::frame(const AccessibleRef& element) {
    return onBus([&]() -> std::optional<DesktopRect> {
        AtspiAccessible* object = raw(element);
        if (!object) return std::nullopt;
        // Asked straight away. Asking first whether it has a place at all is one more question,
        // whose answer a busy application may give too late: that reads as "no place" with no
        // failure, and a later question answered in time cannot tell the two apart. An element
        // without a place answers this with an error of its own.
        GError* error = nullptr;
        AtspiRect* extents = atspi_component_get_extents(ATSPI_COMPONENT(object), ATSPI_COORD_TYPE_SCREEN, &error);
        note(error);
        if (!extents) return std::nullopt;
        const DesktopRect rect{double(extents->x), double(extents->y), double(extents->width), double(extents->height)};
        g_free(extents);
        if (rect.width <= 0 || rect.height <= 0) return std::nullopt;
        return rect;
    });
}

AccessibleKind ElementAccessibilityLive::kind(const AccessibleRef& element) {
    return onBus([&]() -> AccessibleKind {
        AtspiAccessible* object = raw(element);
        if (!object) return AccessibleKind::unknown;
        GError* error = nullptr;
        const AtspiRole role = atspi_accessible_get_role(object, &error);
        if (error) {
            note(error);
            return AccessibleKind::unknown;
        }
        switch (role) {
        case ATSPI_ROLE_APPLICATION: return AccessibleKind::application;
        case ATSPI_ROLE_FRAME:
        case ATSPI_ROLE_WINDOW:
        case ATSPI_ROLE_DIALOG: return AccessibleKind::window;
        case ATSPI_ROLE_DOCUMENT_WEB: return AccessibleKind::webDocument;
        case ATSPI_ROLE_SCROLL_PANE: return AccessibleKind::scrollPane;
        case ATSPI_ROLE_INVALID:
        case ATSPI_ROLE_UNKNOWN: return AccessibleKind::unknown;
        default: return AccessibleKind::other;
        }
    });
}

std::string ElementAccessibilityLive::roleName(const AccessibleRef& element) {
    return onBus([&]() -> std::string {
        AtspiAccessible* object = raw(element);
        if (!object) return {};
        GError* error = nullptr;
        auto text = takeString(atspi_accessible_get_role_name(object, &error));
        note(error);
        return text.value_or(std::string());
    });
}

AccessibleRef ElementAccessibilityLive::parent(const AccessibleRef& element) {
    return onBus([&]() -> AccessibleRef {
        AtspiAccessible* object = raw(element);
        if (!object) return nullptr;
        GError* error = nullptr;
        AtspiAccessible* up = atspi_accessible_get_parent(object, &error);
        note(error);
        return adopt(up);
    });
}

std::vector<AccessibleRef> ElementAccessibilityLive::children(const AccessibleRef& element) {
    return onBus([&]() -> std::vector<AccessibleRef> {
        std::vector<AccessibleRef> result;
        AtspiAccessible* object = raw(element);
        if (!object) return result;
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(object, &error);
        note(error);
        for (gint i = 0; i < std::min<gint>(count, 4096); ++i) {
            error = nullptr;
            AtspiAccessible* child = atspi_accessible_get_child_at_index(object, i, &error);
            note(error);
            if (child) result.push_back(adopt(child));
        }
        return result;
    });
}

std::optional<std::int32_t> ElementAccessibilityLive::processID(const AccessibleRef& element) {
    return onBus([&]() -> std::optional<std::int32_t> {
        AtspiAccessible* object = raw(element);
        if (!object) return std::nullopt;
        GError* error = nullptr;
        const guint pid = atspi_accessible_get_process_id(object, &error);
        if (error) {
            note(error);
            return std::nullopt;
        }
        return static_cast<std::int32_t>(pid);
    });
}

AccessibleRef ElementAccessibilityLive::childAt(const AccessibleRef& element, DesktopPoint point) {
    return onBus([&]() -> AccessibleRef {
        AtspiAccessible* object = raw(element);
        if (!object) return nullptr;
        GError* error = nullptr;  // asked straight away, as its place is
        AtspiAccessible* hit = atspi_component_get_accessible_at_point(
            ATSPI_COMPONENT(object), static_cast<gint>(point.x), static_cast<gint>(point.y), ATSPI_COORD_TYPE_SCREEN,
            &error);
        note(error);
        return adopt(hit);
    });
}

bool ElementAccessibilityLive::isHidden(const AccessibleRef& element) {
    return onBus([&]() -> bool {
        AtspiAccessible* object = raw(element);
        if (!object) return false;
        atspi_accessible_clear_cache(object);  // the states as they are now
        AtspiStateSet* states = atspi_accessible_get_state_set(object);
        if (!states) return false;
        const bool defunct = atspi_state_set_contains(states, ATSPI_STATE_DEFUNCT);
        const bool showing = atspi_state_set_contains(states, ATSPI_STATE_SHOWING) &&
                             atspi_state_set_contains(states, ATSPI_STATE_VISIBLE);
        g_object_unref(states);
        // The library puts "defunct" in place of states it did not get: an application that
        // did not answer in time, or one that is gone. Either way nothing says the element is
        // hidden, and taken for hidden it went out sharp; a failed read raises the flag. (A
        // later question that the application answers in time proves nothing about this one.)
        if (defunct) {
            ElementAccessibility::callFailed() = true;
            return false;
        }
        if (showing) return false;
        // Not showing, in a real answer: hidden, when the application is seen to answer at all.
        if (!answers(object)) return false;
        return true;
    });
}

std::optional<std::string> ElementAccessibilityLive::documentURL(const AccessibleRef& element) {
    return onBus([&]() -> std::optional<std::string> {
        AtspiAccessible* object = raw(element);
        if (!object) return std::nullopt;
        GError* error = nullptr;  // asked straight away, as its place is: a page answers, others refuse
        gchar key[] = "DocURL";
        auto url = takeString(atspi_document_get_document_attribute_value(ATSPI_DOCUMENT(object), key, &error));
        note(error);
        if (url && url->empty()) return std::nullopt;
        return url;
    });
}

std::optional<std::string> ElementAccessibilityLive::name(const AccessibleRef& element) {
    return onBus([&]() -> std::optional<std::string> {
        AtspiAccessible* object = raw(element);
        if (!object) return std::nullopt;
        GError* error = nullptr;
        auto text = takeString(atspi_accessible_get_name(object, &error));
        note(error);
        return text;
    });
}

}  // namespace brivel
