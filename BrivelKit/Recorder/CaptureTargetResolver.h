#pragma once
// Whether and how a capture target maps onto a catalogue of what can be
// captured: a pure function of the target, the catalogue, the privacy policy
// and this application's own identifier.

#include "CaptureSourceCatalog.h"
#include "CaptureTarget.h"

#include <optional>
#include <string>
#include <variant>

namespace brivel {

struct CaptureSourceResolution {
    struct Display {
        CaptureDisplaySource display;
        bool operator==(const Display&) const = default;
    };
    struct Window {
        CaptureWindowSource window;
        bool operator==(const Window&) const = default;
    };
    struct Application {
        CaptureApplicationSource application;
        CaptureDisplaySource display;
        bool operator==(const Application&) const = default;
    };
    struct Area {
        CaptureDisplaySource display;
        CaptureSourceRect sourceRectInPoints;
        CapturePixelRect outputPixelRect;
        bool operator==(const Area&) const = default;
    };
    std::variant<Display, Window, Application, Area> value;
    bool operator==(const CaptureSourceResolution&) const = default;
};

struct CaptureTargetResolver {
    // Throws CaptureTargetError naming why the target cannot be captured.
    static CaptureSourceResolution resolve(const CaptureTarget& target, const CaptureSourceCatalog& catalog,
                                           const CapturePrivacyPolicy& privacy,
                                           const std::optional<std::string>& ownApplicationBundleIdentifier);

    // The display target of the main display when the catalogue has it; else targetNotFound(display).
    static CaptureTarget legacyDefault(const CaptureSourceCatalog& catalog, std::optional<std::uint32_t> mainDisplayID);

    // The area in points of the display, unrounded.
    static CaptureSourceRect sourceRect(const NormalizedRect& rect, const CaptureDisplaySource& display);
    // The whole pixels that cover the area: origin rounded down, far edge up, clamped to the display.
    static CapturePixelRect outputPixelRect(const NormalizedRect& rect, const CapturePixelSize& size);
};

}  // namespace brivel
