#include "ElementPrivacyTracker.h"

#include "ElementPrivacyGeometry.h"

#include "Foundation/FileLog.h"

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <unistd.h>

namespace brivel {
namespace {

constexpr int hitBudget = 600;
constexpr int hitDepth = 32;
constexpr double hitTime = 0.15;
constexpr int ancestorLimit = 32;
constexpr int clipClimbLimit = 24;
constexpr int frameSearchSteps = 4;

Rect toRect(const DesktopRect& r) { return {r.x, r.y, r.width, r.height}; }
Rect toRect(const CaptureDesktopRect& r) { return {r.x, r.y, r.width, r.height}; }

bool contains(const Rect& r, Point p) {
    return p.x >= r.minX() && p.x < r.maxX() && p.y >= r.minY() && p.y < r.maxY();
}

std::string describe(const std::optional<Rect>& r) {
    if (!r) return "none";
    std::ostringstream out;
    out << "(" << r->x << ", " << r->y << ", " << r->width << ", " << r->height << ")";
    return out.str();
}

// Whether the bus's frame of a window is the window-list entry's: its client area, the whole
// window with the decorations the window manager drew, or (GTK) the client area with the title
// bar above it, each to within 4 pixels.
bool sameWindow(const Rect& frame, const ElementPrivacyTracker::Window& window) {
    const auto near = [](double a, double b) { return std::fabs(a - b) < 4; };
    const auto matches = [&](const Rect& r) {
        return near(frame.minX(), r.minX()) && near(frame.minY(), r.minY()) && near(frame.width, r.width);
    };
    if (matches(window.rect) || matches(window.bounds)) return true;
    return near(frame.minX(), window.rect.minX()) && near(frame.width, window.rect.width) &&
           frame.minY() > window.bounds.minY() - 4 && frame.minY() < window.rect.minY() &&
           near(frame.maxY(), window.rect.maxY());
}

std::string describe(const std::vector<Rect>& rects) {
    std::string text = "[";
    for (std::size_t i = 0; i < rects.size(); ++i) text += (i ? ", " : "") + describe(std::optional<Rect>(rects[i]));
    return text + "]";
}

}  // namespace

ElementPrivacyTracker::ElementPrivacyTracker() : ElementPrivacyTracker(Dependencies{}) {}

ElementPrivacyTracker::ElementPrivacyTracker(Dependencies d)
    : dependencies(std::move(d)), ownPID(dependencies.ownPID.value_or(static_cast<std::int32_t>(getpid()))) {
    if (!dependencies.accessibility) dependencies.accessibility = makeElementAccessibilityLive();
    if (!dependencies.clock) dependencies.clock = HostClock::now;
    if (!dependencies.newID) {
        dependencies.newID = [] { return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString(); };
    }
}

ElementPrivacyTracker::~ElementPrivacyTracker() = default;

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

// MARK: picking

std::optional<ElementPrivacyTracker::Anchor> ElementPrivacyTracker::candidate(Point at, bool diagnostics) {
    ElementAccessibility& ax = *dependencies.accessibility;
    const std::vector<Window> windows = windowsForTracking();
    const auto front = std::find_if(windows.begin(), windows.end(), [&](const Window& w) { return contains(w.bounds, at); });
    if (diagnostics) {
        std::ostringstream line;
        line << "Privacy: click x=" << static_cast<long long>(at.x) << " y=" << static_cast<long long>(at.y)
             << " frontPID=" << (front != windows.end() ? front->pid : 0)
             << " layer=" << (front != windows.end() ? front->layer : -1) << " ownPID=" << ownPID;
        FileLog::log(line.str());
    }
    if (windows.empty() || !ax.isAvailable()) return std::nullopt;
    if (front == windows.end()) return std::nullopt;
    if (front->pid == ownPID || front->layer != 0) return std::nullopt;
    if (applicationIDOf(front->pid) == applicationIDOf(ownPID)) return std::nullopt;

    const AccessibleRef application = ax.application(front->pid);
    if (!application) return std::nullopt;
    exposeContent(application, front->pid);

    std::vector<std::pair<AccessibleRef, Rect>> axWindows;
    for (const AccessibleRef& child : ax.children(application)) {
        if (auto frame = rect(child)) axWindows.emplace_back(child, *frame);
    }
    if (diagnostics) {
        std::vector<Rect> frames;
        for (const auto& w : axWindows) frames.push_back(w.second);
        FileLog::log("Privacy: target window bounds=" + describe(std::optional<Rect>(front->rect)) +
                     ", AX bounds=" + describe(frames));
    }
    AccessibleRef axWindow;
    for (const auto& [element, frame] : axWindows) {
        if (sameWindow(frame, *front)) {
            axWindow = element;
            break;
        }
    }
    if (!axWindow) return std::nullopt;

    AccessibleRef element = nativeHit(axWindow, at, front->pid);
    if (!element) element = hit(axWindow, at);
    if (!element) return std::nullopt;
    const auto owner = ax.processID(element);
    if (!owner || *owner != front->pid) return std::nullopt;

    for (int step = 0; step < frameSearchSteps; ++step) {
        if (rect(element)) break;
        element = ax.parent(element);
        if (!element) return std::nullopt;
    }
    const std::string role = ax.roleName(element);
    const AccessibleKind kind = ax.kind(element);
    const std::optional<Rect> frame = rect(element);
    if (diagnostics) {
        std::ostringstream line;
        line << "Privacy: candidate role=" << role << ", bounds=" << describe(frame) << ", PID=" << *owner;
        FileLog::log(line.str());
    }
    if (kind != AccessibleKind::other) return std::nullopt;  // applications, windows, pages, scroll views, unknowns
    if (!frame || frame->width < 2 || frame->height < 2) return std::nullopt;
    if (!(frame->width * frame->height < 0.9 * front->rect.width * front->rect.height)) return std::nullopt;

    const AccessibleRef window = windowOf(element);
    if (!window) return std::nullopt;
    Anchor anchor;
    anchor.id = dependencies.newID();
    anchor.element = element;
    anchor.window = window;
    anchor.document = ancestor(element, AccessibleKind::webDocument);
    if (anchor.document) anchor.documentURL = ax.documentURL(anchor.document);
    anchor.pid = front->pid;
    anchor.windowID = front->id;
    anchor.role = role;
    anchor.windowContext = ax.name(window);
    anchor.selectedRect = *frame;
    anchor.windowRect = front->rect;
    anchor.windowFrame = rect(window);
    return anchor;
}

ElementPrivacyTracker::ToggleResult ElementPrivacyTracker::toggle(const Anchor& anchor) {
    std::lock_guard guard(lock);
    ToggleResult result = ToggleResult::refused;
    const auto same = std::find_if(anchors.begin(), anchors.end(),
                                   [&](const Anchor& a) { return sameElement(a.element, anchor.element); });
    if (same != anchors.end()) {
        anchors.erase(same);
        result = ToggleResult::removed;
    } else if (static_cast<int>(anchors.size()) < maxAnchors) {
        anchors.push_back(anchor);
        result = ToggleResult::added;
    }
    ++revision;
    resolutions.clear();
    rememberPickedPlacesLocked();
    return result;
}

std::vector<ElementPrivacyTracker::Anchor> ElementPrivacyTracker::currentAnchors() const {
    std::lock_guard guard(lock);
    return anchors;
}

int ElementPrivacyTracker::anchorCount() const {
    std::lock_guard guard(lock);
    return static_cast<int>(anchors.size());
}

void ElementPrivacyTracker::replaceAnchors(std::vector<Anchor> list) {
    std::lock_guard guard(lock);
    anchors = std::move(list);
    if (anchors.size() > static_cast<std::size_t>(maxAnchors)) anchors.resize(maxAnchors);
    ++revision;
    resolutions.clear();
    rememberPickedPlacesLocked();
}

// Until a walk reads it, an element was last seen where it was picked.
void ElementPrivacyTracker::rememberPickedPlacesLocked() {
    const double now = dependencies.clock();
    std::map<std::string, LastSeen> kept;
    for (const Anchor& a : anchors) {
        if (auto known = lastSeen.find(a.id); known != lastSeen.end()) {
            kept.insert(*known);
            continue;
        }
        const Rect piece{a.selectedRect.x - a.windowRect.x, a.selectedRect.y - a.windowRect.y, a.selectedRect.width,
                         a.selectedRect.height};
        kept[a.id] = {{piece}, now};
    }
    lastSeen = std::move(kept);
}

void ElementPrivacyTracker::setIgnoredWindows(std::set<std::uint32_t> windows) {
    std::lock_guard guard(lock);
    ignoredWindows = std::move(windows);
}

// MARK: answering the recorder

std::optional<std::vector<PrivacyRegion>> ElementPrivacyTracker::regions(const CaptureDesktopRect& captureFrame,
                                                                         const std::optional<CaptureTarget>& target,
                                                                         std::optional<double> grabbedAt) {
    const double now = dependencies.clock();
    std::unique_lock guard(lock);
    if (anchors.empty()) return std::vector<PrivacyRegion>{};
    auto entry = std::find_if(resolutions.begin(), resolutions.end(), [&](const CachedResolution& r) {
        return r.frame == captureFrame && r.target == target;
    });
    if (entry == resolutions.end()) {
        if (static_cast<int>(resolutions.size()) >= maxCachedAnswers) resolutions.erase(resolutions.begin());
        resolutions.push_back({captureFrame, target, std::nullopt, {}, 0, false});
        entry = resolutions.end() - 1;
    }
    const double age = now - entry->updatedAt;
    std::optional<std::vector<PrivacyRegion>> answer = age <= answerLifetime ? entry->regions : std::nullopt;
    Placement placement = answer ? entry->placement : Placement{};
    if (!entry->pending && age >= refreshInterval) {
        entry->pending = true;
        const std::uint64_t noted = revision;
        guard.unlock();
        submitWalk(captureFrame, target, noted);
    } else {
        guard.unlock();
    }
    if (answer && !answer->empty()) return followWindows(std::move(*answer), placement, grabbedAt);
    return answer;
}

void ElementPrivacyTracker::submitWalk(const CaptureDesktopRect& frame, const std::optional<CaptureTarget>& target,
                                      std::uint64_t noted) {
    // The queue is the last member: it is drained before anything it uses goes away.
    // An answer is as old as the window list that placed it (read when the walk
    // ends, every element moved with its window since it was read).
    trackingQueue.async([this, frame, target, noted] {
        double placedAt = dependencies.clock();
        Placement placement;
        auto result = resolveRegions(frame, target, placedAt, placement);
        storeResolution(frame, target, noted, placedAt, std::move(result), std::move(placement));
    });
}

void ElementPrivacyTracker::frameGrabbed(double grabAt) {
    std::set<std::uint32_t> windows;
    {
        std::lock_guard guard(lock);
        for (const Anchor& a : anchors) windows.insert(a.windowID);
    }
    if (windows.empty()) return;
    std::vector<std::pair<std::uint32_t, Point>> origins;
    for (const std::uint32_t window : windows) {
        if (const std::optional<DesktopPoint> at = dependencies.accessibility->windowOrigin(window))
            origins.emplace_back(window, Point{at->x, at->y});
    }
    // Read after the display server answered: a place noted no later than a grab was there
    // before the grab.
    const double now = dependencies.clock();
    std::vector<std::pair<CaptureDesktopRect, std::optional<CaptureTarget>>> due;
    std::uint64_t noted = 0;
    {
        std::lock_guard guard(lock);
        for (const auto& [window, origin] : origins) noteOriginLocked(window, now, origin, grabAt);
        forgetOldPlacesLocked(now);
        // A recorder too busy to ask still finds a fresh answer when it comes to the frame.
        noted = revision;
        for (CachedResolution& entry : resolutions) {
            if (entry.pending || now - entry.updatedAt < refreshInterval) continue;
            entry.pending = true;
            due.emplace_back(entry.frame, entry.target);
        }
    }
    for (const auto& [frame, target] : due) submitWalk(frame, target, noted);
}

// In order of time: a walk's place may be older than what the grabs noted meanwhile.
void ElementPrivacyTracker::noteOriginLocked(std::uint32_t window, double at, Point origin, std::optional<double> grab) {
    std::vector<Place>& seen = recentOrigins[window];
    const auto later = std::find_if(seen.rbegin(), seen.rend(), [&](const Place& s) { return s.at <= at; });
    seen.insert(later.base(), {at, origin, grab});
}

void ElementPrivacyTracker::forgetOldPlacesLocked(double now) {
    std::set<std::uint32_t> picked;
    for (const Anchor& a : anchors) picked.insert(a.windowID);
    std::erase_if(recentOrigins, [&](const auto& w) { return !picked.count(w.first); });
    for (auto& [window, seen] : recentOrigins) {
        // The newest place before the limit stays: the window has been there since.
        const auto recent = std::find_if(seen.begin(), seen.end(), [&](const Place& s) { return now - s.at <= placesKept; });
        if (recent != seen.begin()) seen.erase(seen.begin(), recent - 1);
    }
}

std::optional<std::vector<PrivacyRegion>> ElementPrivacyTracker::followWindows(std::vector<PrivacyRegion> regions,
                                                                               const Placement& placement,
                                                                               std::optional<double> grabbedAt) {
    if (placement.windowOrigins.empty() || placement.regionWindows.size() != regions.size() ||
        placement.regionsCut.size() != regions.size())
        return regions;
    if (!(placement.area.width > 0) || !(placement.area.height > 0)) return regions;
    // The frame being blurred was grabbed earlier than now, by as much as the machine is busy, and
    // the walk that placed the regions may have read the windows before or after that. Each region
    // is moved from where the walk saw its window over every place the window may have had at the
    // grab: from the last place noted before the grab (it was there at the grab unless it moved
    // after) to the place asked for after the grab (it was there at the grab unless it moved
    // before), and every one noted in between. (Stretched over every place since, to now, and
    // over where the walk saw it, a late frame's region covered the fields around.) A region cut
    // by another window or by the captured area's edge spans where the walk saw it too. Until the
    // place after the grab is known, a region spans where the walk saw the window and every place
    // since, to now; for a picture grabbed at no known time, the places of the last `frameDelay`.
    const double now = dependencies.clock();
    std::map<std::uint32_t, Point> current;
    for (const auto& [window, then] : placement.windowOrigins) {
        if (const std::optional<DesktopPoint> at = dependencies.accessibility->windowOrigin(window)) current[window] = {at->x, at->y};
    }
    const double currentAt = dependencies.clock();
    struct Span {
        double left = 0, top = 0, right = 0, bottom = 0;  // how far from where the walk saw it
        void add(Point moved) {
            left = std::min(left, moved.x);
            right = std::max(right, moved.x);
            top = std::min(top, moved.y);
            bottom = std::max(bottom, moved.y);
        }
        bool none() const { return left == 0 && right == 0 && top == 0 && bottom == 0; }
    };
    // For each window: over where the walk saw it and the places, and, when the places at the grab
    // are known, over those places alone.
    std::map<std::uint32_t, std::pair<Span, std::optional<Span>>> spans;
    {
        std::lock_guard guard(lock);
        forgetOldPlacesLocked(now);
        for (const auto& [window, then] : placement.windowOrigins) {
            if (const auto at = current.find(window); at != current.end()) noteOriginLocked(window, currentAt, at->second);
            const std::vector<Place>& seen = recentOrigins[window];
            std::size_t from = 0;
            std::size_t to = seen.size();
            bool bracketed = false;  // the places at the grab are known: where the walk saw it is not needed
            if (grabbedAt) {
                const auto after = std::find_if(seen.begin(), seen.end(), [&](const Place& s) { return s.at >= *grabbedAt; });
                if (after == seen.begin()) return std::nullopt;  // where the window was at the grab is not known
                from = static_cast<std::size_t>(after - seen.begin()) - 1;
                const auto asked = std::find_if(seen.begin() + static_cast<std::ptrdiff_t>(from), seen.end(),
                                                [&](const Place& s) { return s.grab && *s.grab >= *grabbedAt; });
                if (asked != seen.end()) {
                    to = static_cast<std::size_t>(asked - seen.begin()) + 1;
                    bracketed = true;
                }
            } else {
                while (from < seen.size() && now - seen[from].at > frameDelay) ++from;
            }
            Span stretched;
            std::optional<Span> moved;
            for (std::size_t i = from; i < to; ++i) {
                const Point by{seen[i].origin.x - then.x, seen[i].origin.y - then.y};
                stretched.add(by);
                if (!bracketed) continue;
                if (!moved) moved = Span{by.x, by.y, by.x, by.y};
                moved->add(by);
            }
            if (!stretched.none() || (moved && !moved->none())) spans[window] = {stretched, moved};
        }
    }
    if (spans.empty()) return regions;
    std::vector<PrivacyRegion> followed;
    followed.reserve(regions.size());
    for (std::size_t i = 0; i < regions.size(); ++i) {
        PrivacyRegion r = std::move(regions[i]);
        if (const auto span = spans.find(placement.regionWindows[i]); span != spans.end()) {
            // Back to desktop pixels, stretched over the window's places, and cut to the
            // captured area again.
            const Rect& area = placement.area;
            const Rect then{area.x + r.x * area.width, area.y + r.y * area.height, r.width * area.width,
                            r.height * area.height};
            // A piece cut by another window or by the captured area's edge has edges that stay where
            // they are while its window moves: it spans where the walk saw it too.
            const auto& [stretched, moved] = span->second;
            const Span& s = moved && !placement.regionsCut[i] ? *moved : stretched;
            const Rect swept{then.x + s.left, then.y + s.top, then.width + s.right - s.left,
                             then.height + s.bottom - s.top};
            const std::optional<Rect> inside = swept.intersection(area);
            if (!inside) continue;
            r.x = (inside->minX() - area.minX()) / area.width;
            r.y = (inside->minY() - area.minY()) / area.height;
            r.width = inside->width / area.width;
            r.height = inside->height / area.height;
        }
        followed.push_back(std::move(r));
    }
    return followed;
}

void ElementPrivacyTracker::storeResolution(const CaptureDesktopRect& frame, const std::optional<CaptureTarget>& target,
                                            std::uint64_t noted, double readAt,
                                            std::optional<std::vector<PrivacyRegion>> result, Placement placement) {
    std::lock_guard guard(lock);
    if (revision != noted) return;
    auto entry = std::find_if(resolutions.begin(), resolutions.end(),
                              [&](const CachedResolution& r) { return r.frame == frame && r.target == target; });
    if (entry == resolutions.end()) return;
    for (const auto& [window, origin] : placement.windowOrigins) noteOriginLocked(window, placement.listedAt, origin);
    entry->regions = std::move(result);
    entry->placement = std::move(placement);
    entry->updatedAt = readAt;
    entry->pending = false;
}

std::optional<std::vector<PrivacyRegion>> ElementPrivacyTracker::resolveRegions(
    const CaptureDesktopRect& captureFrame, const std::optional<CaptureTarget>& target, double& placedAt,
    Placement& placement) {
    ElementAccessibility& ax = *dependencies.accessibility;
    ElementAccessibility::callFailed() = false;
    const std::vector<Anchor> picked = currentAnchors();
    if (picked.empty()) return std::vector<PrivacyRegion>{};
    if (!ax.isAvailable()) return std::nullopt;

    const CaptureWindowTarget* windowTarget = target ? std::get_if<CaptureWindowTarget>(&target->value) : nullptr;
    const CaptureApplicationTarget* applicationTarget =
        target ? std::get_if<CaptureApplicationTarget>(&target->value) : nullptr;
    // The captured rectangle in a window list: a window capture's is the window's client area.
    const auto captureIn = [&](const std::vector<Window>& windows) -> std::optional<Rect> {
        if (!windowTarget) return toRect(captureFrame);
        const auto captured = std::find_if(windows.begin(), windows.end(),
                                           [&](const Window& w) { return w.id == windowTarget->windowID; });
        if (captured == windows.end()) return std::nullopt;
        return captured->rect;
    };
    const auto windowOfAnchor = [](const std::vector<Window>& windows, const Anchor& a) {
        return std::find_if(windows.begin(), windows.end(),
                            [&](const Window& w) { return w.id == a.windowID && w.pid == a.pid; });
    };
    // What lies in front of the window at `index` and hides an element of `pid`.
    const auto coveringOf = [&](const std::vector<Window>& windows, std::size_t index, std::int32_t pid) {
        std::vector<Rect> covering;
        if (windowTarget) return covering;
        for (std::size_t i = 0; i < index; ++i) {
            if (windows[i].pid == ownPID) continue;
            if (applicationTarget && windows[i].pid != pid) continue;
            covering.push_back(windows[i].bounds);
        }
        return covering;
    };

    const std::vector<Window> windows = windowsForTracking();
    const std::optional<Rect> capture = captureIn(windows);
    if (!capture) return std::nullopt;
    std::map<std::string, LastSeen> seen;
    {
        std::lock_guard guard(lock);
        seen = lastSeen;
    }
    const auto seenAt = [&](const Anchor& a) {
        const auto known = seen.find(a.id);
        return known == seen.end() ? 0.0 : known->second.at;
    };
    // The element least recently seen is read first.
    std::vector<std::size_t> order(picked.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return seenAt(picked[a]) < seenAt(picked[b]); });

    // Each element's place relative to its window's client area, before other windows cut it.
    std::vector<std::vector<Rect>> places(picked.size());
    const double started = dependencies.clock();
    for (const std::size_t index : order) {
        const Anchor& anchor = picked[index];
        if (windowTarget && anchor.windowID != windowTarget->windowID) continue;
        if (applicationTarget) {
            const auto id = applicationIDOf(anchor.pid);
            if (!id || *id != applicationTarget->bundleIdentifier) continue;
        }
        const auto own = windowOfAnchor(windows, anchor);
        if (own == windows.end()) continue;  // closed, minimised or hidden
        const std::size_t windowIndex = static_cast<std::size_t>(own - windows.begin());
        const Point origin{own->rect.x, own->rect.y};

        const double readAt = dependencies.clock();
        bool read = readAt - started <= resolutionBudget;
        std::optional<Rect> shown;
        if (read) {
            const bool failedBefore = std::exchange(ElementAccessibility::callFailed(), false);
            bool sameProcessInFront = false;
            shown = resolveAnchor(anchor, windows, windowIndex, own->rect.intersection(*capture),
                                  coveringOf(windows, windowIndex, anchor.pid), windowTarget != nullptr,
                                  sameProcessInFront);
            read = !ElementAccessibility::callFailed();
            ElementAccessibility::callFailed() = failedBefore || !read;
            if (read && sameProcessInFront) return std::nullopt;
        }
        if (read && shown) {
            places[index].push_back({shown->x - origin.x, shown->y - origin.y, shown->width, shown->height});
            seen[anchor.id] = {places[index], readAt};
            continue;
        }
        const auto known = seen.find(anchor.id);
        const bool seenLately = known != seen.end() && readAt - known->second.at <= lastSeenLifetime;
        if (read) {
            // Read as out of view while its window is there: believed once it has said so for
            // `lastSeenLifetime`. A busy application's answers (its window's title, what lies
            // under the element's centre) are not all to be trusted, and blurring for a moment
            // a field that just went out of view costs nothing.
            if (seenLately && !known->second.pieces.empty()) {
                places[index] = known->second.pieces;
            } else {
                seen[anchor.id] = {{}, readAt};
            }
            continue;
        }
        // Not read in time: where it was last seen, unless that is too long ago.
        if (!seenLately) return std::nullopt;
        places[index] = known->second.pieces;
    }
    {
        std::lock_guard guard(lock);
        for (const Anchor& a : picked) {
            const auto known = lastSeen.find(a.id);
            const auto now = seen.find(a.id);
            if (known != lastSeen.end() && now != seen.end() && now->second.at > known->second.at) known->second = now->second;
        }
    }

    // Every element goes where its window is now, and what lies in front of it now is cut away.
    placedAt = dependencies.clock();
    const std::vector<Window> placed = windowsForTracking();
    placement.listedAt = dependencies.clock();
    const std::optional<Rect> area = captureIn(placed);
    if (!area) return std::nullopt;
    std::vector<PrivacyRegion> result;
    if (!(area->width > 0) || !(area->height > 0)) return result;
    placement.area = *area;
    for (std::size_t index = 0; index < picked.size(); ++index) {
        if (places[index].empty()) continue;
        const Anchor& anchor = picked[index];
        const auto own = windowOfAnchor(placed, anchor);
        if (own == placed.end()) continue;
        const std::size_t windowIndex = static_cast<std::size_t>(own - placed.begin());
        const std::optional<Rect> clip = own->rect.intersection(*area);
        if (!clip) continue;
        const std::vector<Rect> covering = coveringOf(placed, windowIndex, anchor.pid);
        std::vector<Rect> pieces;
        std::vector<bool> cut;  // by another window or the captured area's edge, not by its own window
        for (const Rect& p : places[index]) {
            const Rect moved{p.x + own->rect.x, p.y + own->rect.y, p.width, p.height};
            const std::optional<Rect> whole = moved.intersection(own->rect);
            for (const Rect& visible : ElementPrivacyGeometry::visibleRects(moved, *clip, covering)) {
                pieces.push_back(visible);
                cut.push_back(!whole || !(visible == *whole));
            }
        }
        if (windowTarget && !pieces.empty()) {
            for (std::size_t i = 0; i < windowIndex; ++i) {
                if (placed[i].pid == anchor.pid && placed[i].bounds.intersection(pieces.front())) return std::nullopt;
            }
        }
        for (std::size_t j = 0; j < pieces.size(); ++j) {
            const std::optional<Rect> inside = pieces[j].intersection(*area);
            if (!inside) continue;
            PrivacyRegion region;
            region.id = anchor.id + "-" + std::to_string(j);
            region.x = (inside->minX() - area->minX()) / area->width;
            region.y = (inside->minY() - area->minY()) / area->height;
            region.width = inside->width / area->width;
            region.height = inside->height / area->height;
            region.mode = PrivacyRegion::Mode::blur;
            region.strength = regionStrength;
            region.start = 0;
            result.push_back(std::move(region));
            if (!windowTarget) {
                placement.regionWindows.push_back(anchor.windowID);
                placement.regionsCut.push_back(cut[j] || !(*inside == pieces[j]));
                placement.windowOrigins[anchor.windowID] = {own->rect.x, own->rect.y};
            }
        }
    }
    return result;
}

// Where the anchor's element shows now, in desktop pixels, clipped to its window, scroll views
// and page but not yet cut by other windows: none when it is gone, hidden, shows other content,
// lies out of view or under something else. A failed read raises the thread's flag.
std::optional<Rect> ElementPrivacyTracker::resolveAnchor(const Anchor& anchor, const std::vector<Window>& windows,
                                                         std::size_t windowIndex, std::optional<Rect> clip,
                                                         const std::vector<Rect>& covering, bool windowCapture,
                                                         bool& sameProcessInFront) {
    ElementAccessibility& ax = *dependencies.accessibility;
    // An application places its elements where it believes its window is, and a busy one learns
    // late that the window moved. Its rectangles are moved by what it has not learnt yet: how far
    // the display server moved the window since the pick, less how far the application believes
    // it moved. (Taken as they came, they left a field sharp beside its blur for as long as the
    // application lagged.) The element, its scroll views and its window are asked one after
    // another, and an application that asks the display server at every question (GTK does)
    // answers each with the window where it is at that moment: a window that moved in between put
    // the element a step away from the window read with it, and a strip of it went out sharp.
    // The window is asked before and after the others; when it moved meanwhile they are asked
    // again, and a window that moves again counts as no answer (the element is blurred where it
    // was last seen, moved with its window).
    const auto believedWindow = [&] { return anchor.windowFrame ? rect(anchor.window) : std::nullopt; };
    std::optional<Rect> believed = believedWindow();
    std::optional<Rect> placed = rect(anchor.element);
    if (!placed) return std::nullopt;

    // One climb to the window: hidden ancestors hide the element, scroll
    // views and pages clip it, and the window reached must be the same one.
    AccessibleRef current = anchor.element;
    AccessibleRef below;
    AccessibleRef reachedWindow;
    AccessibleRef page;
    std::vector<AccessibleRef> clippers;
    for (int examined = 0; current && examined < clipClimbLimit; ++examined) {
        const AccessibleKind kind = ax.kind(current);
        if (kind == AccessibleKind::window || kind == AccessibleKind::application) {
            reachedWindow = kind == AccessibleKind::window ? current : below;  // a top-level of another role
            break;
        }
        if (ax.isHidden(current)) return std::nullopt;
        below = current;
        if (kind == AccessibleKind::scrollPane || kind == AccessibleKind::webDocument) {
            if (kind == AccessibleKind::webDocument && !page) page = current;
            clippers.push_back(current);
        }
        current = ax.parent(current);
    }
    std::vector<std::optional<Rect>> areas;
    for (const AccessibleRef& c : clippers) areas.push_back(rect(c));
    for (int asked = 1;; ++asked) {
        const std::optional<Rect> after = believedWindow();
        if (after == believed) break;
        if (asked == 2) {
            ElementAccessibility::callFailed() = true;
            return std::nullopt;
        }
        believed = after;
        placed = rect(anchor.element);
        if (!placed) return std::nullopt;
        areas.clear();
        for (const AccessibleRef& c : clippers) areas.push_back(rect(c));
    }
    Point lag{0, 0};
    if (believed) {
        const Rect& actual = windows[windowIndex].rect;
        lag = {(actual.x - anchor.windowRect.x) - (believed->x - anchor.windowFrame->x),
               (actual.y - anchor.windowRect.y) - (believed->y - anchor.windowFrame->y)};
    }
    const auto onScreen = [&](const Rect& r) { return Rect{r.x + lag.x, r.y + lag.y, r.width, r.height}; };
    const std::optional<Rect> frame = onScreen(*placed);
    for (const std::optional<Rect>& area : areas)
        if (area && clip) clip = clip->intersection(onScreen(*area));
    if (!reachedWindow) reachedWindow = windowOf(current);
    if (!sameElement(reachedWindow, anchor.window)) return std::nullopt;
    if (!clip) return std::nullopt;

    if (anchor.document) {
        if (!sameElement(page, anchor.document)) return std::nullopt;
        if (ax.documentURL(page) != anchor.documentURL) return std::nullopt;
    } else if (ax.name(anchor.window) != anchor.windowContext) {
        return std::nullopt;
    }

    const std::optional<Rect> shown = frame->intersection(*clip);
    if (!shown) return std::nullopt;
    const std::vector<Rect> pieces = ElementPrivacyGeometry::visibleRects(*frame, *clip, covering);
    if (pieces.empty()) return std::nullopt;
    if (windowCapture) {
        for (std::size_t i = 0; i < windowIndex; ++i) {
            if (windows[i].pid == anchor.pid && windows[i].bounds.intersection(pieces.front())) {
                sameProcessInFront = true;
                return std::nullopt;
            }
        }
    }
    // What lies on top is asked at the centre where the application sees it. An application that
    // asks the display server at every question answers about another point once its window has
    // moved: taken for something over the element, that left a field of a moving GTK window
    // unblurred once it had said so for a second. The window is asked again after the search;
    // when it moved, the search is made again where the window went, and a window that moves
    // again counts as no answer.
    Point centre{pieces.front().midX() - lag.x, pieces.front().midY() - lag.y};
    for (int asked = 1;; ++asked) {
        bool exhausted = false;
        const AccessibleRef onTop = hit(anchor.window, centre, &exhausted);
        const std::optional<Rect> after = believedWindow();
        if (after == believed) {
            // A search that ran out of time or budget has not seen what is on top: the element
            // is blurred all the same.
            if (exhausted) return shown;
            if (!onTop || !isDescendant(onTop, anchor.element)) return std::nullopt;
            return shown;
        }
        if (asked == 2 || !after || !believed) {
            ElementAccessibility::callFailed() = true;
            return std::nullopt;
        }
        centre = {centre.x + after->x - believed->x, centre.y + after->y - believed->y};
        believed = after;
    }
}

}  // namespace brivel
