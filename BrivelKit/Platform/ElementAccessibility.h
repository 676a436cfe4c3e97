#pragma once
// The interface elements of other applications, as the desktop's accessibility
// bus (AT-SPI2) shows them, and the stacking of their windows, as the window
// manager reports it (EWMH). The element privacy tracker finds and re-reads the
// elements a user picked through this seam.
//
// Coordinates are desktop pixels, origin at the top-left corner of the X
// screen, y growing downwards, as AT-SPI's screen coordinates.
//
// Every call talks to other processes and may take up to the messaging
// time-out (40 ms) per message: call it off the GUI thread. The Live
// implementation serialises its calls, so any thread may call it.
//
// A call that could not get an answer (the other process did not reply in
// time, or the accessibility bus is gone) returns nothing and also raises the
// calling thread's failure flag (`callFailed()`); callers that must tell "no
// such element" from "no answer" clear it before a walk and read it after.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brivel {

struct DesktopPoint {
    double x = 0;
    double y = 0;
    bool operator==(const DesktopPoint&) const = default;
};

struct DesktopRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const DesktopRect&) const = default;
};

// One accessible object of some application. Opaque: compare with sameAs().
class AccessibleElement {
public:
    virtual ~AccessibleElement() = default;
    virtual bool sameAs(const AccessibleElement& other) const = 0;
};
using AccessibleRef = std::shared_ptr<const AccessibleElement>;

inline bool sameElement(const AccessibleRef& a, const AccessibleRef& b) {
    return a && b && (a == b || a->sameAs(*b));
}

// The roles the tracker cares about; every other role is `other`.
enum class AccessibleKind {
    other,
    application,
    window,       // frame, window or dialog
    webDocument,  // a web page
    scrollPane,
    unknown,      // the element has no role, or an unknown one
};

// A top-level window on screen.
struct DesktopWindow {
    std::uint32_t id = 0;  // the client window
    std::int32_t pid = 0;  // its owner, 0 when unknown
    DesktopRect rect;      // the client area
    DesktopRect bounds;    // the window with its decorations: what it covers
    int layer = 0;         // 0: an ordinary window; above 0: docks, panels, notifications
    std::string applicationID;
    bool operator==(const DesktopWindow&) const = default;
};

class ElementAccessibility {
public:
    virtual ~ElementAccessibility() = default;

    // Whether the accessibility bus answers.
    virtual bool isAvailable() = 0;
    // Windows that are mapped and not minimised, front to back.
    virtual std::vector<DesktopWindow> windows() = 0;
    // Where a client window's area starts on the desktop now: one question to the display server,
    // never queued behind the bus's calls. None when the window is gone.
    virtual std::optional<DesktopPoint> windowOrigin(std::uint32_t window) = 0;
    // The desktop application id of the process's windows; none when it has none.
    virtual std::optional<std::string> applicationID(std::int32_t pid) = 0;

    // The application object of a process, none when it is not on the bus.
    virtual AccessibleRef application(std::int32_t pid) = 0;
    // Asks the application to expose all of its content (web pages included); never fails. The
    // session's switch that tells applications assistive technology is on is turned on for it,
    // when it is off.
    virtual void exposeContent(const AccessibleRef& application) = 0;
    // Gives the session's switch back what it held before exposeContent() turned it on; nothing
    // when it was on already (or is not ours to turn). Also done when the process exits.
    virtual void restoreContentExposure() = 0;

    virtual std::optional<DesktopRect> frame(const AccessibleRef& element) = 0;  // a positive size, else none
    virtual AccessibleKind kind(const AccessibleRef& element) = 0;
    virtual std::string roleName(const AccessibleRef& element) = 0;              // empty without a role
    virtual AccessibleRef parent(const AccessibleRef& element) = 0;
    virtual std::vector<AccessibleRef> children(const AccessibleRef& element) = 0;
    virtual std::optional<std::int32_t> processID(const AccessibleRef& element) = 0;
    // The child of the element at the point, as the application itself hit-tests.
    virtual AccessibleRef childAt(const AccessibleRef& element, DesktopPoint point) = 0;
    // Not showing (hidden, collapsed away, or on a page that is not shown).
    virtual bool isHidden(const AccessibleRef& element) = 0;
    // The address a web document shows; none for other elements.
    virtual std::optional<std::string> documentURL(const AccessibleRef& element) = 0;
    virtual std::optional<std::string> name(const AccessibleRef& element) = 0;

    // The calling thread's failure flag.
    static bool& callFailed();
};

// The accessibility bus of the session (libatspi) and the X server's EWMH
// stacking list. Messages time out after 40 ms.
std::shared_ptr<ElementAccessibility> makeElementAccessibilityLive();

}  // namespace brivel
