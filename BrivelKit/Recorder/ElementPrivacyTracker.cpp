#include "ElementPrivacyTracker.h"

#include "ElementPrivacyTrackerRects.h"

#include "Foundation/FileLog.h"

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <unistd.h>

namespace brivel {
namespace {

constexpr int frameSearchSteps = 4;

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

}  // namespace brivel
