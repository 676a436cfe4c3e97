/*
 * Resolves a take's capture target into a LiveCaptureSource by reading the screen afresh on each
 * call: it builds a catalog from the current displays and windows, picks the given target or the
 * legacy default on the main display, and resolves it against the privacy policy. A shared display
 * filter, which keeps out the excluded applications' windows and processes, is built once per
 * call. Then one branch per resolution kind (display, application, window or area) turns it into a
 * stream configuration, a size in points, a scale factor and the desktop frame that cursor
 * positions refer to.
 */
#include "ScreenCaptureSourceFactory.h"

#include "Foundation/FileLog.h"
#include "RecordingError.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace brivel {

namespace {

// Rounds up and keeps the size at least 1 and at most INT_MAX, so a sliver still captures a point
// and a huge value cannot overflow the cast: 0.2 gives 1, 1919.5 gives 1920.
int atLeastOnePoint(double v) {
    const double up = std::ceil(v);
    return up >= 2147483647.0 ? 2147483647 : std::max(1, static_cast<int>(up));
}

// Floors the origin and rounds the size up independently: {10.5, 3.2, 100.2, 50} becomes {10, 3,
// 101, 50}.
ScreenRect pixelsOf(const CaptureDesktopRect& r) {
    return {static_cast<int>(std::floor(r.x)), static_cast<int>(std::floor(r.y)), static_cast<int>(std::ceil(r.width)),
            static_cast<int>(std::ceil(r.height))};
}

// An absent, non-finite, zero or negative scale factor makes the callers throw
// invalidDisplayGeometry.
bool usableFactor(const std::optional<double>& f) { return f && std::isfinite(*f) && *f > 0; }

}  // namespace

ScreenCaptureSourceFactory::ScreenCaptureSourceFactory(std::optional<CaptureTarget> target, CapturePrivacyPolicy privacy,
                                                       std::optional<std::string> ownApplicationBundleIdentifier,
                                                       std::shared_ptr<ScreenContentSource> content)
    : target(std::move(target)),
      ownApplicationBundleIdentifier(std::move(ownApplicationBundleIdentifier)),
      content(content ? std::move(content) : std::make_shared<ScreenContentSourceLive>()),
      privacyPolicy(std::move(privacy)) {}

CapturePrivacyPolicy ScreenCaptureSourceFactory::privacy() const {
    std::lock_guard lock(privacyLock);
    return privacyPolicy;
}

void ScreenCaptureSourceFactory::setPrivacy(CapturePrivacyPolicy policy) {
    std::lock_guard lock(privacyLock);
    privacyPolicy = std::move(policy);
}

LiveCaptureSource ScreenCaptureSourceFactory::resolve() const {
    // Taken once under the lock, so a setPrivacy() racing this call cannot mix two policies within
    // one resolution.
    const CapturePrivacyPolicy privacy = this->privacy();
    ScreenContent screen;
    try {
        screen = content->content();
    } catch (const ScreenCaptureError& error) {
        // A permission refusal becomes RecordingError::permissionDenied. Any other
        // ScreenCaptureError becomes catalogUnavailable, and other exception types pass through
        // unchanged.
        if (isScreenPermissionError(error)) {
            FileLog::log("ScreenCaptureSourceFactory.resolve: screen capture refused: " + error.message);
            throw RecordingError::permissionDenied("screen");
        }
        throw CaptureTargetError::catalogUnavailable(error.message);
    }
    const std::int64_t ownProcess = getpid();
    const CaptureSourceCatalog catalog = CaptureSourceCatalog::fromContent(
        screen, CaptureSourceCatalog::defaultDisplayName, ownProcess, ownApplicationBundleIdentifier);

    // The first display flagged primary wins. Failing that, the first listed display is used, and
    // with no displays at all legacyDefault receives none.
    std::optional<std::uint32_t> mainDisplay;
    for (const auto& d : screen.displays)
        if (d.isPrimary && !mainDisplay) mainDisplay = d.id;
    if (!mainDisplay && !screen.displays.empty()) mainDisplay = screen.displays.front().id;
    const CaptureTarget chosen = target ? *target : CaptureTargetResolver::legacyDefault(catalog, mainDisplay);
    const CaptureSourceResolution resolution =
        CaptureTargetResolver::resolve(chosen, catalog, privacy, ownApplicationBundleIdentifier);

    // What display captures keep out: the excluded applications (this one
    // included) by their processes, so that their later windows and popups are
    // kept out too, and the excluded windows by number.
    const std::set<std::string> excludedApplications =
        privacy.effectiveExcludedApplicationBundleIdentifiers(ownApplicationBundleIdentifier);
    ScreenStreamConfiguration displayFilter;
    displayFilter.excludedWindowIDs = privacy.excludedWindowIDs;
    if (ownApplicationBundleIdentifier && !isBlankText(*ownApplicationBundleIdentifier))
        displayFilter.excludedProcessIDs.insert(ownProcess);
    // Windows of this process count as this application's even when their applicationID differs. A
    // window without a process ID is kept out by its window number alone.
    for (const ScreenWindowInfo& w : screen.windows) {
        std::string owner = w.applicationID;
        if (w.processID == ownProcess && ownApplicationBundleIdentifier) owner = *ownApplicationBundleIdentifier;
        if (!excludedApplications.count(owner)) continue;
        displayFilter.excludedWindowIDs.insert(w.id);
        if (w.processID) displayFilter.excludedProcessIDs.insert(*w.processID);
    }

    // Takes the filter by value, so the sourceRect it sets stays on the caller's copy and the
    // shared displayFilter is untouched.
    const auto displaySource = [&](const CaptureDisplaySource& d, ScreenStreamConfiguration filter) {
        if (!d.desktopFrame || !usableFactor(d.backingScaleFactor)) throw CaptureTargetError::invalidDisplayGeometry(d.displayID);
        filter.sourceRect = pixelsOf(*d.desktopFrame);
        return LiveCaptureSource{filter, std::nullopt, d.widthInPoints, d.heightInPoints, *d.backingScaleFactor, *d.desktopFrame};
    };

    return std::visit(
        [&](const auto& r) -> LiveCaptureSource {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, CaptureSourceResolution::Display>) {
                return displaySource(r.display, displayFilter);
            } else if constexpr (std::is_same_v<R, CaptureSourceResolution::Application>) {
                // X11 has no filter that includes one application: every other
                // window on the screen is kept out instead, as are the
                // application's own excluded windows.
                ScreenStreamConfiguration filter;
                // Each window outside the application is kept out by its number, its frame's
                // number and its process. The application's own windows are kept out only by
                // number, and only when the policy lists them, so its processes are never excluded
                // here.
                for (const ScreenWindowInfo& w : screen.windows) {
                    std::string owner = w.applicationID;
                    if (w.processID == ownProcess && ownApplicationBundleIdentifier) owner = *ownApplicationBundleIdentifier;
                    const bool ofApplication = owner == r.application.bundleIdentifier;
                    if (!ofApplication || privacy.excludedWindowIDs.count(w.id)) {
                        filter.excludedWindowIDs.insert(w.id);
                        filter.excludedWindowIDs.insert(w.frameID);
                        if (!ofApplication && w.processID) filter.excludedProcessIDs.insert(*w.processID);
                    }
                }
                // This process is kept out in every application capture, whichever application is
                // the target.
                filter.excludedProcessIDs.insert(ownProcess);
                return displaySource(r.display, filter);
            } else if constexpr (std::is_same_v<R, CaptureSourceResolution::Window>) {
                const CaptureWindowSource& w = r.window;
                if (!w.desktopFrame || !(w.desktopFrame->width > 0) || !(w.desktopFrame->height > 0))
                    throw CaptureTargetError::targetNotFound(CaptureTargetKind::window);
                // The window is captured against the first catalog display whose frame intersects
                // it, and that display's scale factor is used. A window on no display counts as
                // not found.
                const CaptureDisplaySource* on = nullptr;
                for (const auto& d : catalog.displays)
                    if (!on && d.desktopFrame && d.desktopFrame->intersects(*w.desktopFrame)) on = &d;
                if (!on) throw CaptureTargetError::targetNotFound(CaptureTargetKind::window);
                ScreenStreamConfiguration filter;
                filter.windowID = w.windowID;
                const int width = atLeastOnePoint(w.desktopFrame->width);
                const int height = atLeastOnePoint(w.desktopFrame->height);
                if (!usableFactor(on->backingScaleFactor)) throw CaptureTargetError::invalidDisplayGeometry(on->displayID);
                return LiveCaptureSource{filter, std::nullopt, width, height, *on->backingScaleFactor, *w.desktopFrame};
            } else {
                // Area: the area's output pixel rectangle is offset by the display origin
                // truncated to whole pixels. The cursor frame instead adds the area's point offset
                // to the unrounded origin, so for a display at x 1920 and an area at x 100 it
                // starts at 2020.
                const CaptureDisplaySource& d = r.display;
                if (!d.desktopFrame) throw CaptureTargetError::invalidDisplayGeometry(d.displayID);
                const CaptureSourceRect& s = r.sourceRectInPoints;
                const int width = atLeastOnePoint(s.width);
                const int height = atLeastOnePoint(s.height);
                if (!usableFactor(d.backingScaleFactor)) throw CaptureTargetError::invalidDisplayGeometry(d.displayID);
                ScreenStreamConfiguration filter = displayFilter;
                // One pixel per point: the covering pixel rectangle is what is grabbed.
                filter.sourceRect = {static_cast<int>(d.desktopFrame->x) + r.outputPixelRect.x,
                                     static_cast<int>(d.desktopFrame->y) + r.outputPixelRect.y, r.outputPixelRect.width,
                                     r.outputPixelRect.height};
                const CaptureDesktopRect cursorFrame{d.desktopFrame->x + s.x, d.desktopFrame->y + s.y, s.width, s.height};
                return LiveCaptureSource{filter, s, width, height, *d.backingScaleFactor, cursorFrame};
            }
        },
        resolution.value);
}

}  // namespace brivel
