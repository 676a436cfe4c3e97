/*
 * Builds a catalogue of capturable displays, windows and applications from one screen-content
 * snapshot. loadFromSystem fetches the snapshot, turns the source's error into a
 * CaptureTargetError, and passes the process's own id and application id to fromContent.
 * fromContent copies displays in snapshot order, keeps each window that has an owner, and then
 * derives one application per distinct owner. Each application's set of displays comes from
 * rectangle overlap between its windows and the displays.
 */
#include "CaptureSourceCatalog.h"

#include "Foundation/FileLog.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace brivel {

bool CaptureDesktopRect::intersects(const CaptureDesktopRect& o) const {
    // A zero or negative side on either rectangle means no overlap, so an empty frame never marks
    // an application as visible on a display.
    if (!(width > 0 && height > 0 && o.width > 0 && o.height > 0)) return false;
    // Strict comparisons: (0,0,10,10) and (10,0,5,5) give 10 < 0+10 false, so rectangles that
    // share only an edge do not intersect.
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
}

std::optional<CapturePixelSize> CaptureDisplaySource::pixelSize() const {
    if (widthInPoints < 1 || heightInPoints < 1 || !backingScaleFactor) return std::nullopt;
    const double factor = *backingScaleFactor;
    if (!std::isfinite(factor) || !(factor > 0)) return std::nullopt;
    const double w = std::round(widthInPoints * factor);
    const double h = std::round(heightInPoints * factor);
    // The checks above make both sides positive, so this bound alone keeps the int casts in range.
    if (!(w < 2147483647.0 && h < 2147483647.0)) return std::nullopt;
    return CapturePixelSize{static_cast<int>(w), static_cast<int>(h)};
}

std::string CaptureSourceCatalog::defaultDisplayName(std::uint32_t, int width, int height, int index) {
    // The display id is not used, so two displays with the same size are told apart only by their
    // position.
    return "Display " + std::to_string(index + 1) + " (" + std::to_string(width) + "\u00D7" + std::to_string(height) + ")";
}

bool CapturePrivacyPolicy::excludes(const CaptureWindowSource& window) const {
    return excludedWindowIDs.count(window.windowID) > 0 ||
           excludedApplicationBundleIdentifiers.count(window.owningApplicationBundleIdentifier) > 0;
}

namespace {

CaptureDesktopRect desktopRect(const ScreenRect& r) {
    return {static_cast<double>(r.x), static_cast<double>(r.y), static_cast<double>(std::max(0, r.width)),
            static_cast<double>(std::max(0, r.height))};
}

}  // namespace

CaptureSourceCatalog CaptureSourceCatalog::fromContent(const ScreenContent& content, const DisplayNaming& naming,
                                                       std::optional<std::int64_t> ownProcessID,
                                                       const std::optional<std::string>& ownApplicationID) {
    CaptureSourceCatalog catalog;
    int index = 0;
    for (const ScreenDisplayInfo& d : content.displays) {
        // The scale is fixed at 1.0 because one point is one pixel. The naming callback gets the
        // zero-based index, which increases only here, once per display.
        catalog.displays.push_back({d.id, d.frame.width, d.frame.height, 1.0,
                                    naming(d.id, d.frame.width, d.frame.height, index++), desktopRect(d.frame)});
    }
    std::vector<std::string> applicationOrder;
    std::map<std::string, std::string> applicationNames;
    for (const ScreenWindowInfo& w : content.windows) {
        std::string owner = w.applicationID;
        std::string name = w.applicationName;
        // The process's own windows are filed under the own application id, and get a fixed name
        // instead of whatever the snapshot reports.
        if (ownProcessID && w.processID == ownProcessID && ownApplicationID && !ownApplicationID->empty()) {
            owner = *ownApplicationID;
            name = "Brivel";
        }
        // Windows without an owner are dropped, which is why every window and application in a
        // catalogue has a non-empty identifier.
        if (owner.empty()) continue;
        catalog.windows.push_back({w.id, owner, w.title, desktopRect(w.frame)});
        // Only the first window of an owner records the owner's order and name; later windows do
        // not change it. An empty name falls back to the identifier.
        if (!applicationNames.count(owner)) {
            applicationOrder.push_back(owner);
            applicationNames[owner] = name.empty() ? owner : name;
        }
    }
    for (const std::string& id : applicationOrder) {
        CaptureApplicationSource application{id, applicationNames[id], std::nullopt, {}};
        // Windows without a frame add no displays. An application whose windows all lack frames
        // ends up with an empty set and no capture display.
        for (const CaptureWindowSource& w : catalog.windows) {
            if (w.owningApplicationBundleIdentifier != id || !w.desktopFrame) continue;
            for (const CaptureDisplaySource& d : catalog.displays)
                if (d.desktopFrame && d.desktopFrame->intersects(*w.desktopFrame)) application.visibleDisplayIDs.insert(d.displayID);
        }
        // A capture display is set only when exactly one display shows the application. With none,
        // or with two or more, it stays empty.
        if (application.visibleDisplayIDs.size() == 1) application.captureDisplayID = *application.visibleDisplayIDs.begin();
        catalog.applications.push_back(std::move(application));
    }
    return catalog;
}

CaptureSourceCatalog CaptureSourceCatalog::loadFromSystem(ScreenContentSource& source, const DisplayNaming& naming) {
    ScreenContent content;
    try {
        content = source.content();
    } catch (const ScreenCaptureError& error) {
        // Only ScreenCaptureError is translated; any other exception from the source propagates
        // unchanged.
        throw CaptureTargetError::catalogUnavailable(error.message);
    }
    return fromContent(content, naming, static_cast<std::int64_t>(getpid()), std::string(FileLog::applicationId));
}

}  // namespace brivel
