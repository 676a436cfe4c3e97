// The element tracker's reading of the accessibility bus: elements' places, their windows and
// ancestors, and the element found at a point.

#include "ElementPrivacyTracker.h"

#include "ElementPrivacyTrackerRects.h"

namespace brivel {
namespace {

constexpr int hitBudget = 600;
constexpr int hitDepth = 32;
constexpr double hitTime = 0.15;
constexpr int ancestorLimit = 32;

}  // namespace

// MARK: reading the bus

std::optional<Rect> ElementPrivacyTracker::rect(const AccessibleRef& element) {
    if (!element) return std::nullopt;
    const auto frame = dependencies.accessibility->frame(element);
    if (!frame || !(frame->width > 0) || !(frame->height > 0)) return std::nullopt;
    return toRect(*frame);
}

AccessibleRef ElementPrivacyTracker::ancestor(const AccessibleRef& element, AccessibleKind kind) {
    AccessibleRef current = element;
    for (int examined = 0; current && examined < ancestorLimit; ++examined) {
        if (dependencies.accessibility->kind(current) == kind) return current;
        current = dependencies.accessibility->parent(current);
    }
    return nullptr;
}

// The nearest ancestor (or the element itself) that is a window, else the application's own child
// the element lies in: every top-level of an application is a window, whatever its role (a plain
// Qt widget shown as a window is a "filler" on the bus).
AccessibleRef ElementPrivacyTracker::windowOf(const AccessibleRef& element) {
    AccessibleRef current = element;
    AccessibleRef below;
    for (int examined = 0; current && examined < ancestorLimit; ++examined) {
        const AccessibleKind kind = dependencies.accessibility->kind(current);
        if (kind == AccessibleKind::window) return current;
        if (kind == AccessibleKind::application) return below;
        below = current;
        current = dependencies.accessibility->parent(current);
    }
    return nullptr;
}

bool ElementPrivacyTracker::isDescendant(const AccessibleRef& element, const AccessibleRef& of) {
    AccessibleRef current = element;
    for (int compared = 0; current && compared < ancestorLimit; ++compared) {
        if (sameElement(current, of)) return true;
        current = dependencies.accessibility->parent(current);
    }
    return false;
}

AccessibleRef ElementPrivacyTracker::hit(const AccessibleRef& root, Point at, bool* exhausted) {
    int budget = hitBudget;
    bool ranOut = false;
    AccessibleRef found = hitStep(root, at, 0, budget, dependencies.clock() + hitTime, ranOut);
    // A search cut short may have settled for an ancestor of what lies under the point.
    if (exhausted) *exhausted = ranOut;
    return found;
}

AccessibleRef ElementPrivacyTracker::hitStep(const AccessibleRef& element, Point at, int depth, int& budget,
                                             double deadline, bool& ranOut) {
    if (!element) return nullptr;
    if (budget < 1 || depth >= hitDepth || dependencies.clock() > deadline) {
        ranOut = true;
        return nullptr;
    }
    --budget;
    const std::optional<Rect> frame = rect(element);
    if (frame && !contains(*frame, at)) return nullptr;
    const std::vector<AccessibleRef> kids = dependencies.accessibility->children(element);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        if (AccessibleRef found = hitStep(*it, at, depth + 1, budget, deadline, ranOut)) return found;
    }
    return frame ? element : nullptr;
}

// The element the application itself finds at the point, asked level by level
// from the window down; it counts only inside that window and that process.
AccessibleRef ElementPrivacyTracker::nativeHit(const AccessibleRef& window, Point at, std::int32_t pid) {
    ElementAccessibility& ax = *dependencies.accessibility;
    AccessibleRef current = window;
    AccessibleRef found;
    for (int depth = 0; depth < hitDepth; ++depth) {
        AccessibleRef next = ax.childAt(current, {at.x, at.y});
        if (!next || sameElement(next, current)) break;
        found = next;
        current = next;
    }
    if (!found) return nullptr;
    const auto owner = ax.processID(found);
    if (!owner || *owner != pid) return nullptr;
    if (!sameElement(windowOf(found), window)) return nullptr;
    return found;
}

void ElementPrivacyTracker::exposeContent(const AccessibleRef& application, std::int32_t pid) {
    {
        std::lock_guard guard(lock);
        if (!exposedPIDs.insert(pid).second) return;
    }
    dependencies.accessibility->exposeContent(application);
}

std::optional<std::string> ElementPrivacyTracker::applicationIDOf(std::int32_t pid) {
    return dependencies.accessibility->applicationID(pid);
}

std::vector<ElementPrivacyTracker::Window> ElementPrivacyTracker::windowsForTracking() {
    std::set<std::uint32_t> ignored;
    {
        std::lock_guard guard(lock);
        ignored = ignoredWindows;
    }
    std::vector<Window> result;
    for (const DesktopWindow& w : dependencies.accessibility->windows()) {
        if (ignored.count(w.id)) continue;
        if (w.layer != 0 && w.pid != ownPID) continue;
        result.push_back({w.id, w.pid, toRect(w.rect), toRect(w.bounds), w.layer});
    }
    return result;
}

bool ElementPrivacyTracker::isAccessibilityAvailable() { return dependencies.accessibility->isAvailable(); }

void ElementPrivacyTracker::endContentExposure() {
    {
        std::lock_guard guard(lock);
        exposedPIDs.clear();
    }
    dependencies.accessibility->restoreContentExposure();
}

}  // namespace brivel
