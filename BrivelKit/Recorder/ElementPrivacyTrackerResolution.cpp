// The element tracker's walk: where each picked element shows now, clipped to its window and
// views and cut by the windows in front of it, as the regions the recorder blurs.

#include "ElementPrivacyTracker.h"

#include "ElementPrivacyGeometry.h"
#include "ElementPrivacyTrackerRects.h"

#include <algorithm>
#include <cmath>

namespace brivel {
namespace {

constexpr int clipClimbLimit = 24;

}  // namespace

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
