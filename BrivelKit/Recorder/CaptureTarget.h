#pragma once
// What a screen recording captures (a display, a window, an application or an
// area of a display) and what it must never capture, as plain values that the
// settings store keeps as JSON under "settings.captureTarget.v1" and
// "settings.capturePrivacyPolicy.v1".
//
// Display numbers are RandR output ids and window numbers X11 window ids;
// application identifiers are desktop application ids. Here all of them are
// opaque values that are only compared.

#include "Foundation/RawValue.h"

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace brivel {

enum class CaptureTargetKind { display, window, application, area };

template <>
struct JsonCoding<CaptureTargetKind> : JsonEnumCodingBase<CaptureTargetKind, JsonCoding<CaptureTargetKind>> {
    static constexpr std::pair<CaptureTargetKind, std::string_view> table[] = {
        {CaptureTargetKind::display, "display"},
        {CaptureTargetKind::window, "window"},
        {CaptureTargetKind::application, "application"},
        {CaptureTargetKind::area, "area"},
    };
};

// Why a capture target cannot be used. Carries an English diagnostic text for
// logs; the application shows a localized text of its own for each case.
class CaptureTargetError : public std::exception {
public:
    enum class Case {
        invalidNormalizedRect = 1,
        invalidDisplayGeometry,
        targetNotFound,
        targetExcludedByPrivacy,
        catalogUnavailable,
        invalidWindowIdentity,
        invalidApplicationIdentity,
        ownApplicationCannotBeCaptured,
        applicationHasNoCaptureCanvas,
        applicationSpansMultipleDisplays,
    };

    static CaptureTargetError invalidNormalizedRect(double x, double y, double width, double height);
    static CaptureTargetError invalidDisplayGeometry(std::uint32_t displayID);
    static CaptureTargetError targetNotFound(CaptureTargetKind kind);
    static CaptureTargetError targetExcludedByPrivacy(CaptureTargetKind kind);
    static CaptureTargetError catalogUnavailable(std::string systemError);
    static CaptureTargetError invalidWindowIdentity();
    static CaptureTargetError invalidApplicationIdentity();
    static CaptureTargetError ownApplicationCannotBeCaptured();
    static CaptureTargetError applicationHasNoCaptureCanvas();
    static CaptureTargetError applicationSpansMultipleDisplays();

    Case which() const { return kase; }
    // invalidNormalizedRect: the four values as given, unrepaired.
    const std::array<double, 4>& rect() const { return rectValues; }
    std::uint32_t displayID() const { return display; }
    std::optional<CaptureTargetKind> targetKind() const { return kind; }
    const std::string& systemError() const { return text; }

    std::string diagnosticDescription() const;
    const char* what() const noexcept override { return diagnostic.c_str(); }

    // Case and payload; a rectangle payload compares bit for bit, so a NaN equals itself.
    bool operator==(const CaptureTargetError& other) const;

private:
    explicit CaptureTargetError(Case kase);

    Case kase;
    std::array<double, 4> rectValues{};
    std::uint32_t display = 0;
    std::optional<CaptureTargetKind> kind;
    std::string text;
    std::string diagnostic;
};

// An area as fractions of its display, origin top-left, y downwards. Always
// valid: every value finite, 0 <= x, y <= 1, 0 < width, height <= 1,
// x + width <= 1 and y + height <= 1, checked without tolerance.
class NormalizedRect {
public:
    // Throws CaptureTargetError::invalidNormalizedRect with the given values when the rule fails.
    static NormalizedRect make(double x, double y, double width, double height);

    double x() const { return xValue; }
    double y() const { return yValue; }
    double width() const { return widthValue; }
    double height() const { return heightValue; }

    bool operator==(const NormalizedRect&) const = default;

    static NormalizedRect fromJson(const Json& j);  // the validity rule applies
    Json toJson() const;

private:
    NormalizedRect(double x, double y, double width, double height)
        : xValue(x), yValue(y), widthValue(width), heightValue(height) {}
    static bool isValid(double x, double y, double width, double height);

    double xValue;
    double yValue;
    double widthValue;
    double heightValue;
};

enum class CaptureAreaPreset { center80, leftHalf, rightHalf, topHalf, bottomHalf };

template <>
struct JsonCoding<CaptureAreaPreset> : JsonEnumCodingBase<CaptureAreaPreset, JsonCoding<CaptureAreaPreset>> {
    static constexpr std::pair<CaptureAreaPreset, std::string_view> table[] = {
        {CaptureAreaPreset::center80, "center80"},   {CaptureAreaPreset::leftHalf, "leftHalf"},
        {CaptureAreaPreset::rightHalf, "rightHalf"}, {CaptureAreaPreset::topHalf, "topHalf"},
        {CaptureAreaPreset::bottomHalf, "bottomHalf"},
    };
};

// In the order the launcher lists them.
inline constexpr std::array<CaptureAreaPreset, 5> allCaptureAreaPresets = {
    CaptureAreaPreset::center80, CaptureAreaPreset::leftHalf, CaptureAreaPreset::rightHalf,
    CaptureAreaPreset::topHalf, CaptureAreaPreset::bottomHalf};

struct CaptureAreaPresets {
    static NormalizedRect normalizedRect(CaptureAreaPreset preset);
};

struct CaptureDisplayTarget {
    std::uint32_t displayID = 0;
    std::optional<std::string> displayName;  // informational, never used to match

    bool operator==(const CaptureDisplayTarget&) const = default;
    static CaptureDisplayTarget fromJson(const Json& j);
    Json toJson() const;
};

struct CaptureWindowTarget {
    std::uint32_t windowID = 0;
    std::string owningApplicationBundleIdentifier;  // a window matches only when number and owner match
    std::optional<std::string> title;               // informational

    bool operator==(const CaptureWindowTarget&) const = default;
    static CaptureWindowTarget fromJson(const Json& j);
    Json toJson() const;
};

struct CaptureApplicationTarget {
    std::string bundleIdentifier;
    std::optional<std::string> applicationName;  // informational

    bool operator==(const CaptureApplicationTarget&) const = default;
    static CaptureApplicationTarget fromJson(const Json& j);
    Json toJson() const;
};

struct CaptureAreaTarget {
    std::uint32_t displayID = 0;
    NormalizedRect normalizedRect = CaptureAreaPresets::normalizedRect(CaptureAreaPreset::center80);

    bool operator==(const CaptureAreaTarget&) const = default;
    static CaptureAreaTarget fromJson(const Json& j);
    Json toJson() const;
};

// JSON: {"kind": "<kind>", "<kind>": {payload}}; only the key named by "kind" is read.
struct CaptureTarget {
    std::variant<CaptureDisplayTarget, CaptureWindowTarget, CaptureApplicationTarget, CaptureAreaTarget> value;

    CaptureTargetKind kind() const { return static_cast<CaptureTargetKind>(value.index()); }
    // The area target of `preset` on `displayID`.
    static CaptureTarget area(std::uint32_t displayID, CaptureAreaPreset preset);

    bool operator==(const CaptureTarget&) const = default;
    static CaptureTarget fromJson(const Json& j);
    Json toJson() const;
};

// Whether `text` holds nothing but white space and line breaks.
bool isBlankText(std::string_view text);

struct CaptureWindowSource;

// Applications and windows that never appear in a recording.
struct CapturePrivacyPolicy {
    std::set<std::string> excludedApplicationBundleIdentifiers;
    std::set<std::uint32_t> excludedWindowIDs;

    CapturePrivacyPolicy() = default;
    // Keeps only identifiers that are not blank after trimming white space and
    // line breaks; a kept identifier is stored as given, untrimmed.
    CapturePrivacyPolicy(const std::set<std::string>& applications, std::set<std::uint32_t> windows);

    // The stored applications plus the own application's identifier, when that is not blank.
    std::set<std::string> effectiveExcludedApplicationBundleIdentifiers(
        const std::optional<std::string>& ownApplicationBundleIdentifier) const;
    bool excludes(const std::string& applicationBundleIdentifier) const;
    // The window's number or its owner is excluded (the stored sets, without the own application).
    bool excludes(const CaptureWindowSource& window) const;

    bool operator==(const CapturePrivacyPolicy&) const = default;
    // Both sets as stored: decoding does not filter blank identifiers.
    static CapturePrivacyPolicy fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace brivel
