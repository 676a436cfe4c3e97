/*
 * Defines the error values, the validated normalized rectangle, the area presets, the four
 * capture-target kinds with their JSON coding, and the privacy policy. Each error factory sets its
 * payload first and then stores the diagnostic text built from it. A CaptureTarget is written as
 * its kind plus one payload keyed by that kind's raw name, and read back by dispatching on the
 * kind. The privacy policy filters blank identifiers only in its constructor; JSON decoding keeps
 * them.
 */
#include "CaptureTarget.h"

#include <cmath>
#include <cstring>

namespace brivel {

CaptureTargetError::CaptureTargetError(Case kase) : kase(kase) {}

CaptureTargetError CaptureTargetError::invalidNormalizedRect(double x, double y, double width, double height) {
    CaptureTargetError e(Case::invalidNormalizedRect);
    e.rectValues = {x, y, width, height};
    // The diagnostic is computed after the payload is set and then kept, so what() returns a
    // pointer into a string that stays unchanged for the life of the error.
    e.diagnostic = e.diagnosticDescription();
    return e;
}

CaptureTargetError CaptureTargetError::invalidDisplayGeometry(std::uint32_t displayID) {
    CaptureTargetError e(Case::invalidDisplayGeometry);
    e.display = displayID;
    e.diagnostic = e.diagnosticDescription();
    return e;
}

CaptureTargetError CaptureTargetError::targetNotFound(CaptureTargetKind kind) {
    CaptureTargetError e(Case::targetNotFound);
    e.kind = kind;
    e.diagnostic = e.diagnosticDescription();
    return e;
}

CaptureTargetError CaptureTargetError::targetExcludedByPrivacy(CaptureTargetKind kind) {
    CaptureTargetError e(Case::targetExcludedByPrivacy);
    e.kind = kind;
    e.diagnostic = e.diagnosticDescription();
    return e;
}

CaptureTargetError CaptureTargetError::catalogUnavailable(std::string systemError) {
    CaptureTargetError e(Case::catalogUnavailable);
    e.text = std::move(systemError);
    e.diagnostic = e.diagnosticDescription();
    return e;
}

// Generates the factories for cases that carry no payload: they set only the case and the
// diagnostic.
#define BRIVEL_PLAIN_CASE(name)                            \
    CaptureTargetError CaptureTargetError::name() {        \
        CaptureTargetError e(Case::name);                  \
        e.diagnostic = e.diagnosticDescription();          \
        return e;                                          \
    }
BRIVEL_PLAIN_CASE(invalidWindowIdentity)
BRIVEL_PLAIN_CASE(invalidApplicationIdentity)
BRIVEL_PLAIN_CASE(ownApplicationCannotBeCaptured)
BRIVEL_PLAIN_CASE(applicationHasNoCaptureCanvas)
BRIVEL_PLAIN_CASE(applicationSpansMultipleDisplays)
#undef BRIVEL_PLAIN_CASE

std::string CaptureTargetError::diagnosticDescription() const {
    switch (kase) {
    case Case::invalidNormalizedRect: return "selected area has invalid normalized rect";
    case Case::invalidDisplayGeometry: return "selected display has invalid geometry";
    case Case::targetNotFound:
        // Every factory for this case sets the kind; the display fallback only covers a
        // default-constructed optional.
        return "selected capture target is unavailable: " + std::string(rawValue(kind.value_or(CaptureTargetKind::display)));
    case Case::targetExcludedByPrivacy: return "selected capture target is excluded by privacy policy";
    case Case::catalogUnavailable: return "capture source catalogue unavailable: " + text;
    case Case::invalidWindowIdentity:
    // The window and application identity cases share one text, so the two can be told apart only
    // through which().
    case Case::invalidApplicationIdentity: return "selected capture target has invalid identity";
    case Case::ownApplicationCannotBeCaptured: return "own application cannot be captured";
    case Case::applicationHasNoCaptureCanvas: return "selected application has no capture canvas";
    case Case::applicationSpansMultipleDisplays: return "selected application spans multiple displays";
    }
    // Reached only by a Case value outside the enumerators.
    return {};
}

bool CaptureTargetError::operator==(const CaptureTargetError& other) const {
    // The stored diagnostic is derived from the other fields, so it is left out of the comparison.
    // Comparing bytes also makes 0.0 and -0.0 unequal.
    return kase == other.kase && std::memcmp(rectValues.data(), other.rectValues.data(), sizeof rectValues) == 0 &&
           display == other.display && kind == other.kind && text == other.text;
}

// ---- NormalizedRect ----

bool NormalizedRect::isValid(double x, double y, double width, double height) {
    // Non-finite values are rejected first, so the comparisons below never see a NaN.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(width) || !std::isfinite(height)) return false;
    if (!(x >= 0 && x <= 1 && y >= 0 && y <= 1)) return false;
    if (!(width > 0 && width <= 1 && height > 0 && height <= 1)) return false;
    // For example, x 0.5 with width 0.5 gives 1.0 and passes, while x 0.6 with width 0.5 gives 1.1
    // and fails; there is no epsilon.
    return x + width <= 1 && y + height <= 1;
}

NormalizedRect NormalizedRect::make(double x, double y, double width, double height) {
    // The rejected values are put into the error as given, so a caller can report exactly what
    // failed.
    if (!isValid(x, y, width, height)) throw CaptureTargetError::invalidNormalizedRect(x, y, width, height);
    return NormalizedRect(x, y, width, height);
}

NormalizedRect NormalizedRect::fromJson(const Json& j) {
    json::expectObject(j, "NormalizedRect");
    // Decoding goes through make, so a stored rectangle that breaks the rule raises
    // invalidNormalizedRect rather than a JSON error.
    return make(json::required<double>(j, "x"), json::required<double>(j, "y"), json::required<double>(j, "width"),
                json::required<double>(j, "height"));
}

Json NormalizedRect::toJson() const {
    Json j = Json::object();
    json::put(j, "x", xValue);
    json::put(j, "y", yValue);
    json::put(j, "width", widthValue);
    json::put(j, "height", heightValue);
    return j;
}

NormalizedRect CaptureAreaPresets::normalizedRect(CaptureAreaPreset preset) {
    switch (preset) {
    // Each preset satisfies the validity rule, so make cannot throw here.
    case CaptureAreaPreset::center80: return NormalizedRect::make(0.1, 0.1, 0.8, 0.8);
    case CaptureAreaPreset::leftHalf: return NormalizedRect::make(0, 0, 0.5, 1);
    case CaptureAreaPreset::rightHalf: return NormalizedRect::make(0.5, 0, 0.5, 1);
    case CaptureAreaPreset::topHalf: return NormalizedRect::make(0, 0, 1, 0.5);
    case CaptureAreaPreset::bottomHalf: return NormalizedRect::make(0, 0.5, 1, 0.5);
    }
    // Reached only by a preset value outside the enumerators, which then gets the whole display.
    return NormalizedRect::make(0, 0, 1, 1);
}

// ---- targets ----

CaptureDisplayTarget CaptureDisplayTarget::fromJson(const Json& j) {
    json::expectObject(j, "CaptureDisplayTarget");
    // The display name is optional in JSON, so a target stored without it decodes with no name.
    return {json::required<std::uint32_t>(j, "displayID"), json::optional<std::string>(j, "displayName")};
}

Json CaptureDisplayTarget::toJson() const {
    Json j = Json::object();
    json::put(j, "displayID", displayID);
    json::put(j, "displayName", displayName);
    return j;
}

CaptureWindowTarget CaptureWindowTarget::fromJson(const Json& j) {
    json::expectObject(j, "CaptureWindowTarget");
    // The owner is required because resolution matches a window on both its number and its owner.
    return {json::required<std::uint32_t>(j, "windowID"),
            json::required<std::string>(j, "owningApplicationBundleIdentifier"),
            json::optional<std::string>(j, "title")};
}

Json CaptureWindowTarget::toJson() const {
    Json j = Json::object();
    json::put(j, "windowID", windowID);
    json::put(j, "owningApplicationBundleIdentifier", owningApplicationBundleIdentifier);
    json::put(j, "title", title);
    return j;
}

CaptureApplicationTarget CaptureApplicationTarget::fromJson(const Json& j) {
    json::expectObject(j, "CaptureApplicationTarget");
    return {json::required<std::string>(j, "bundleIdentifier"), json::optional<std::string>(j, "applicationName")};
}

Json CaptureApplicationTarget::toJson() const {
    Json j = Json::object();
    json::put(j, "bundleIdentifier", bundleIdentifier);
    json::put(j, "applicationName", applicationName);
    return j;
}

CaptureAreaTarget CaptureAreaTarget::fromJson(const Json& j) {
    json::expectObject(j, "CaptureAreaTarget");
    // The rectangle decodes through NormalizedRect::fromJson, so an invalid stored area fails
    // while it is being read.
    return {json::required<std::uint32_t>(j, "displayID"), json::required<NormalizedRect>(j, "normalizedRect")};
}

Json CaptureAreaTarget::toJson() const {
    Json j = Json::object();
    json::put(j, "displayID", displayID);
    json::put(j, "normalizedRect", normalizedRect);
    return j;
}

CaptureTarget CaptureTarget::area(std::uint32_t displayID, CaptureAreaPreset preset) {
    return {CaptureAreaTarget{displayID, CaptureAreaPresets::normalizedRect(preset)}};
}

CaptureTarget CaptureTarget::fromJson(const Json& j) {
    json::expectObject(j, "CaptureTarget");
    // Only the payload under the key named by the kind is read; payloads stored under other kinds'
    // keys are ignored.
    switch (json::required<CaptureTargetKind>(j, "kind")) {
    case CaptureTargetKind::display: return {json::required<CaptureDisplayTarget>(j, "display")};
    case CaptureTargetKind::window: return {json::required<CaptureWindowTarget>(j, "window")};
    case CaptureTargetKind::application: return {json::required<CaptureApplicationTarget>(j, "application")};
    case CaptureTargetKind::area: return {json::required<CaptureAreaTarget>(j, "area")};
    }
    json::fail("unknown capture target kind");
}

Json CaptureTarget::toJson() const {
    Json j = Json::object();
    // kind() is the variant index, so the variant's alternative order must match the enumerator
    // order of CaptureTargetKind.
    const CaptureTargetKind k = kind();
    json::put(j, "kind", k);
    // The payload key is the kind's raw name, the same string fromJson looks up, so the output
    // reads back to an equal target.
    std::visit([&](const auto& payload) { json::put(j, rawValue(k), payload); }, value);
    return j;
}

// ---- privacy policy ----

namespace {

// Whether `text` holds nothing but white space and line breaks (ASCII, NEL, NBSP, U+2028, U+2029).
bool isBlank(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Covers the space and the ASCII controls from tab to carriage return.
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            ++i;
        } else if (text.substr(i, 2) == "\xC2\x85" || text.substr(i, 2) == "\xC2\xA0") {
            i += 2;
        } else if (text.substr(i, 3) == "\xE2\x80\xA8" || text.substr(i, 3) == "\xE2\x80\xA9") {
            i += 3;
        } else {
            return false;
        }
    }
    // An empty string counts as blank.
    return true;
}

}  // namespace

bool isBlankText(std::string_view text) { return isBlank(text); }

CapturePrivacyPolicy::CapturePrivacyPolicy(const std::set<std::string>& applications, std::set<std::uint32_t> windows)
    : excludedWindowIDs(std::move(windows)) {
    for (const auto& id : applications)
        if (!isBlank(id)) excludedApplicationBundleIdentifiers.insert(id);
}

std::set<std::string> CapturePrivacyPolicy::effectiveExcludedApplicationBundleIdentifiers(
    const std::optional<std::string>& own) const {
    std::set<std::string> result = excludedApplicationBundleIdentifiers;
    // Returns a copy: the own identifier is added only to the result and never stored in the
    // policy.
    if (own && !isBlank(*own)) result.insert(*own);
    return result;
}

bool CapturePrivacyPolicy::excludes(const std::string& applicationBundleIdentifier) const {
    return excludedApplicationBundleIdentifiers.count(applicationBundleIdentifier) > 0;
}

CapturePrivacyPolicy CapturePrivacyPolicy::fromJson(const Json& j) {
    json::expectObject(j, "CapturePrivacyPolicy");
    CapturePrivacyPolicy p;
    // Both keys are required. Identifiers are inserted as decoded, so blank ones survive a round
    // trip through JSON.
    for (auto& id : json::required<std::vector<std::string>>(j, "excludedApplicationBundleIdentifiers"))
        p.excludedApplicationBundleIdentifiers.insert(std::move(id));
    for (std::uint32_t id : json::required<std::vector<std::uint32_t>>(j, "excludedWindowIDs"))
        p.excludedWindowIDs.insert(id);
    return p;
}

Json CapturePrivacyPolicy::toJson() const {
    Json j = Json::object();
    // The sets iterate in ascending order, so the arrays are written sorted and duplicates cannot
    // appear.
    json::put(j, "excludedApplicationBundleIdentifiers",
              std::vector<std::string>(excludedApplicationBundleIdentifiers.begin(),
                                       excludedApplicationBundleIdentifiers.end()));
    json::put(j, "excludedWindowIDs", std::vector<std::uint32_t>(excludedWindowIDs.begin(), excludedWindowIDs.end()));
    return j;
}

}  // namespace brivel
