/*
 * Turns a stored CaptureTarget into a concrete source from the current catalogue, checking the
 * rules that apply to each kind. Window and application targets are checked against the own
 * application and the privacy policy before they are accepted. Area targets are turned into a
 * rectangle in display points and one in whole output pixels. When the main display is absent,
 * legacyDefault throws instead of picking another display.
 */
#include "CaptureTargetResolver.h"

#include <algorithm>
#include <cmath>

namespace brivel {

namespace {

const CaptureDisplaySource* displayWithID(const CaptureSourceCatalog& catalog, std::uint32_t id) {
    // Linear search; the first display with the id wins.
    for (const auto& d : catalog.displays)
        if (d.displayID == id) return &d;
    return nullptr;
}

void ensureCapturable(const CaptureWindowSource& window, const CapturePrivacyPolicy& privacy,
                      const std::optional<std::string>& own) {
    // The own application is checked first, so it reports ownApplicationCannotBeCaptured even when
    // the policy also excludes it.
    if (own && *own == window.owningApplicationBundleIdentifier) throw CaptureTargetError::ownApplicationCannotBeCaptured();
    if (privacy.excludedApplicationBundleIdentifiers.count(window.owningApplicationBundleIdentifier))
        throw CaptureTargetError::targetExcludedByPrivacy(CaptureTargetKind::application);
    // The owner was checked above, so this check can fail here only because the window number is
    // excluded.
    if (privacy.excludes(window)) throw CaptureTargetError::targetExcludedByPrivacy(CaptureTargetKind::window);
}

int clampedInt(double value, int low, int high) {
    // Clamping in double before the cast keeps the cast within the int range.
    return static_cast<int>(std::clamp(value, static_cast<double>(low), static_cast<double>(high)));
}

}  // namespace

CaptureSourceResolution CaptureTargetResolver::resolve(const CaptureTarget& target, const CaptureSourceCatalog& catalog,
                                                       const CapturePrivacyPolicy& privacy,
                                                       const std::optional<std::string>& own) {
    switch (target.kind()) {
    case CaptureTargetKind::display: {
        const auto& t = std::get<CaptureDisplayTarget>(target.value);
        const CaptureDisplaySource* d = displayWithID(catalog, t.displayID);
        if (!d) throw CaptureTargetError::targetNotFound(CaptureTargetKind::display);
        return {CaptureSourceResolution::Display{*d}};
    }
    case CaptureTargetKind::window: {
        const auto& t = std::get<CaptureWindowTarget>(target.value);
        // A blank owner is rejected before the search, because catalogue windows never have an
        // empty owner.
        if (isBlankText(t.owningApplicationBundleIdentifier)) throw CaptureTargetError::invalidWindowIdentity();
        for (const auto& w : catalog.windows) {
            // Both the number and the owner must match, so a reused window number owned by another
            // application is not taken.
            if (w.windowID != t.windowID || w.owningApplicationBundleIdentifier != t.owningApplicationBundleIdentifier)
                continue;
            ensureCapturable(w, privacy, own);
            return {CaptureSourceResolution::Window{w}};
        }
        throw CaptureTargetError::targetNotFound(CaptureTargetKind::window);
    }
    case CaptureTargetKind::application: {
        const auto& t = std::get<CaptureApplicationTarget>(target.value);
        if (isBlankText(t.bundleIdentifier)) throw CaptureTargetError::invalidApplicationIdentity();
        for (const auto& a : catalog.applications) {
            if (a.bundleIdentifier != t.bundleIdentifier) continue;
            if (own && *own == a.bundleIdentifier) throw CaptureTargetError::ownApplicationCannotBeCaptured();
            if (privacy.excludedApplicationBundleIdentifiers.count(a.bundleIdentifier))
                throw CaptureTargetError::targetExcludedByPrivacy(CaptureTargetKind::application);
            // Two or more displays are rejected before the canvas check, so this case reports
            // spanning rather than a missing canvas.
            if (a.visibleDisplayIDs.size() >= 2) throw CaptureTargetError::applicationSpansMultipleDisplays();
            const CaptureDisplaySource* d = a.captureDisplayID ? displayWithID(catalog, *a.captureDisplayID) : nullptr;
            // Also covers zero visible displays, and a capture display id that is no longer in the
            // catalogue.
            if (!d) throw CaptureTargetError::applicationHasNoCaptureCanvas();
            return {CaptureSourceResolution::Application{a, *d}};
        }
        throw CaptureTargetError::targetNotFound(CaptureTargetKind::application);
    }
    case CaptureTargetKind::area: {
        const auto& t = std::get<CaptureAreaTarget>(target.value);
        const CaptureDisplaySource* d = displayWithID(catalog, t.displayID);
        if (!d) throw CaptureTargetError::targetNotFound(CaptureTargetKind::area);
        const std::optional<CapturePixelSize> size = d->pixelSize();
        // The positive-size check repeats what pixelSize already guarantees, so any failure here
        // comes down to pixelSize being empty.
        if (!size || size->width < 1 || size->height < 1) throw CaptureTargetError::invalidDisplayGeometry(t.displayID);
        return {CaptureSourceResolution::Area{*d, sourceRect(t.normalizedRect, *d), outputPixelRect(t.normalizedRect, *size)}};
    }
    }
    // Reached only by a kind value outside the enumerators.
    throw CaptureTargetError::targetNotFound(target.kind());
}

CaptureTarget CaptureTargetResolver::legacyDefault(const CaptureSourceCatalog& catalog,
                                                   std::optional<std::uint32_t> mainDisplayID) {
    if (!mainDisplayID || !displayWithID(catalog, *mainDisplayID))
        throw CaptureTargetError::targetNotFound(CaptureTargetKind::display);
    // The name is left empty: it is only informational, and matching uses the id alone.
    return {CaptureDisplayTarget{*mainDisplayID, std::nullopt}};
}

CaptureSourceRect CaptureTargetResolver::sourceRect(const NormalizedRect& r, const CaptureDisplaySource& d) {
    // In points, without rounding: x 0.1 on a display 1512 points wide gives 151.2.
    return {r.x() * d.widthInPoints, r.y() * d.heightInPoints, r.width() * d.widthInPoints, r.height() * d.heightInPoints};
}

CapturePixelRect CaptureTargetResolver::outputPixelRect(const NormalizedRect& r, const CapturePixelSize& size) {
    const double w = size.width;
    const double h = size.height;
    // Left and top round down and right and bottom round up, so the pixel rectangle covers the
    // whole area. On a display 1001 pixels wide, x 0.1 with width 0.8 gives left floor(100.1) =
    // 100, right ceil(900.9) = 901 and width 801.
    const int left = clampedInt(std::floor(r.x() * w), 0, size.width);
    const int top = clampedInt(std::floor(r.y() * h), 0, size.height);
    // Right is clamped to at least left, and bottom to at least top, so the width and height are
    // never negative.
    const int right = clampedInt(std::ceil((r.x() + r.width()) * w), left, size.width);
    const int bottom = clampedInt(std::ceil((r.y() + r.height()) * h), top, size.height);
    return {left, top, right - left, bottom - top};
}

}  // namespace brivel
