#pragma once
// One snapshot of what can be captured: the displays, the windows and the
// applications that own them, with their geometry.
//
// Coordinates: a desktop rectangle is in points of the whole X screen, origin
// at its top-left corner, y growing downwards; a source rectangle is in points
// relative to the top-left corner of one display; a pixel rectangle is in whole
// pixels of one display, origin top-left. X11 has one pixel per point.

#include "CaptureTarget.h"

#include "Platform/ScreenCapture.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace brivel {

struct CaptureDesktopRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // Both rectangles have an area and their interiors overlap (touching edges do not count).
    bool intersects(const CaptureDesktopRect& other) const;
    bool operator==(const CaptureDesktopRect&) const = default;
};

struct CapturePixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const CapturePixelSize&) const = default;
};

struct CapturePixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const CapturePixelRect&) const = default;
};

struct CaptureSourceRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const CaptureSourceRect&) const = default;
};

struct CaptureDisplaySource {
    std::uint32_t displayID = 0;
    int widthInPoints = 0;
    int heightInPoints = 0;
    std::optional<double> backingScaleFactor;
    std::string displayName;
    std::optional<CaptureDesktopRect> desktopFrame;

    // Present when both point sizes are at least 1 and the factor is finite and
    // positive; each side rounded to the nearest pixel, halves away from zero.
    std::optional<CapturePixelSize> pixelSize() const;
    bool operator==(const CaptureDisplaySource&) const = default;
};

struct CaptureWindowSource {
    std::uint32_t windowID = 0;
    std::string owningApplicationBundleIdentifier;  // never empty in a catalogue
    std::optional<std::string> title;
    std::optional<CaptureDesktopRect> desktopFrame;
    bool operator==(const CaptureWindowSource&) const = default;
};

struct CaptureApplicationSource {
    std::string bundleIdentifier;  // never empty in a catalogue
    std::string applicationName;
    std::optional<std::uint32_t> captureDisplayID;  // only when exactly one display shows the application
    std::set<std::uint32_t> visibleDisplayIDs;
    bool operator==(const CaptureApplicationSource&) const = default;
};

struct CaptureSourceCatalog {
    std::vector<CaptureDisplaySource> displays;
    std::vector<CaptureWindowSource> windows;
    std::vector<CaptureApplicationSource> applications;

    // Number, width and height in points, zero-based position in the display list.
    using DisplayNaming = std::function<std::string(std::uint32_t, int, int, int)>;
    // "Display 2 (1512×982)": one-based position and the point size.
    static std::string defaultDisplayName(std::uint32_t displayID, int width, int height, int index);

    // The catalogue of a snapshot of the screen. Windows of `ownProcessID` belong
    // to `ownApplicationID` whatever their class says; windows without an
    // application identifier are left out; applications are listed in the order
    // of their first window.
    static CaptureSourceCatalog fromContent(const ScreenContent& content, const DisplayNaming& naming,
                                            std::optional<std::int64_t> ownProcessID,
                                            const std::optional<std::string>& ownApplicationID);

    // A fresh snapshot from the display server; throws CaptureTargetError::catalogUnavailable.
    static CaptureSourceCatalog loadFromSystem(ScreenContentSource& source,
                                               const DisplayNaming& naming = defaultDisplayName);

    bool operator==(const CaptureSourceCatalog&) const = default;
};

}  // namespace brivel
