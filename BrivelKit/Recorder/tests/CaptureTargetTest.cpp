/*
 * Checks the capture-target value types: which normalized rectangles are accepted, the area
 * presets and their raw names, and the JSON forms of targets and privacy policies. It also checks
 * the diagnostic texts of target errors. Malformed JSON throws JsonDecodingError, while a
 * well-formed area whose rectangle breaks the rule throws CaptureTargetError.
 */
#include "Recorder/CaptureTarget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brivel {
namespace {

// NaN and infinity must fail the rectangle rule like any other out-of-range value.
const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

TEST(NormalizedRect, ValidityRule) {
    struct Case { double x, y, w, h; bool valid; };
    // The cases pin the rule down. Width and height must be above zero, x and y within 0 to 1, and
    // x + w and y + h at most 1. {0, 0.5, 1, 0.5} reaches the bottom edge exactly and is accepted.
    // {0.5, 0, 0.6, 1} passes the right edge by 0.1 and is refused.
    const Case cases[] = {
        {0, 0, 1, 1, true},     {0.2, 0, 0.8, 1, true},  {0, 0, 0, 1, false},    {0, 0, 1, 0, false},
        {-0.01, 0, 0.5, 0.5, false}, {0, 1.01, 0.5, 0.5, false}, {0.5, 0, 0.6, 1, false}, {1, 0, 0.1, 1, false},
        {nan, 0, 1, 1, false},  {0, 0, inf, 1, false},   {0, 0, 1, nan, false},  {0, 0.5, 1, 0.5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.w << " " << c.h);
        if (c.valid) {
            const auto r = NormalizedRect::make(c.x, c.y, c.w, c.h);
            EXPECT_EQ(r.x(), c.x);
            EXPECT_EQ(r.height(), c.h);
            continue;
        }
        try {
            NormalizedRect::make(c.x, c.y, c.w, c.h);
            ADD_FAILURE() << "accepted";
        } catch (const CaptureTargetError& e) {
            EXPECT_EQ(e, CaptureTargetError::invalidNormalizedRect(c.x, c.y, c.w, c.h));  // the values, unrepaired
            // The description leaves the values out, so any two invalid rectangles read the same.
            EXPECT_EQ(e.diagnosticDescription(), "selected area has invalid normalized rect");
        }
    }
}

TEST(CaptureAreaPreset, PresetsAndRawValues) {
    // Every preset must yield a rectangle that passes the rule.
    for (CaptureAreaPreset p : allCaptureAreaPresets) EXPECT_NO_THROW(CaptureAreaPresets::normalizedRect(p));
    EXPECT_EQ(CaptureAreaPresets::normalizedRect(CaptureAreaPreset::bottomHalf), NormalizedRect::make(0, 0.5, 1, 0.5));
    EXPECT_EQ(fromRawValue<CaptureAreaPreset>("center80"), CaptureAreaPreset::center80);
    // Raw values match case-sensitively.
    EXPECT_EQ(fromRawValue<CaptureAreaPreset>("Center80"), std::nullopt);
}

TEST(CaptureTarget, JsonForms) {
    const CaptureTarget area = CaptureTarget::area(1, CaptureAreaPreset::center80);
    // The encoded text lists keys alphabetically, so the expected string fixes both the content
    // and the order.
    EXPECT_EQ(JsonWriter::encode(area.toJson()),
              R"({"area":{"displayID":1,"normalizedRect":{"height":0.8,"width":0.8,"x":0.1,"y":0.1}},"kind":"area"})");

    const CaptureTarget targets[] = {
        area,
        {CaptureDisplayTarget{7, std::nullopt}},
        {CaptureDisplayTarget{7, "Built-in"}},
        {CaptureWindowTarget{42, "org.example.Editor", "notes.txt"}},
        {CaptureApplicationTarget{"org.example.Editor", std::nullopt}},
    };
    // Each form must survive encoding and decoding unchanged, with its display or window name
    // present or absent.
    for (const auto& t : targets) EXPECT_EQ(CaptureTarget::fromJson(JsonReader::parse(JsonWriter::encode(t.toJson()))), t);
    const CaptureTarget unnamed{CaptureDisplayTarget{7, std::nullopt}};
    // An absent display name leaves no displayName key in the JSON.
    EXPECT_FALSE(unnamed.toJson()["display"].contains("displayName"));

    // Decoding accepts an empty owner and an extra display member.
    const auto window = CaptureTarget::fromJson(JsonReader::parse(
        R"({"kind":"window","display":{"displayID":1},"window":{"windowID":9,"owningApplicationBundleIdentifier":""}})"));
    EXPECT_EQ(window.kind(), CaptureTargetKind::window);

    // Each of these is refused as malformed. There is an unknown kind, a kind without its member,
    // and a display ID of 4294967296, one past the 32-bit range. There is also a negative ID, and
    // a window without an owner.
    const char* refused[] = {
        R"({"kind":"screen","display":{"displayID":1}})",
        R"({"kind":"area"})",
        R"({"kind":"display","display":{"displayID":4294967296}})",
        R"({"kind":"display","display":{"displayID":-1}})",
        R"({"kind":"window","window":{"windowID":9}})",
    };
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW(CaptureTarget::fromJson(JsonReader::parse(text)), JsonDecodingError);
    }
    // This area decodes, but its zero width fails the rectangle rule. The error is therefore a
    // CaptureTargetError carrying the values.
    try {
        CaptureTarget::fromJson(JsonReader::parse(
            R"({"kind":"area","area":{"displayID":1,"normalizedRect":{"x":0,"y":0,"width":0,"height":1}}})"));
        ADD_FAILURE() << "accepted";
    } catch (const CaptureTargetError& e) {
        EXPECT_EQ(e, CaptureTargetError::invalidNormalizedRect(0, 0, 0, 1));
    }
}

TEST(CapturePrivacyPolicy, BlankIdentifiersAndTheOwnApplication) {
    const std::set<std::string> four = {"", "  ", "\n", " a "};
    // The constructor drops empty and whitespace-only identifiers but keeps " a " untrimmed, and
    // matching is exact.
    const CapturePrivacyPolicy built(four, {5});
    EXPECT_EQ(built.excludedApplicationBundleIdentifiers, (std::set<std::string>{" a "}));
    EXPECT_TRUE(built.excludes(" a "));
    EXPECT_FALSE(built.excludes("a"));

    Json stored = Json::object();
    stored["excludedApplicationBundleIdentifiers"] = Json::array({"", "  ", "\n", " a ", " a "});
    stored["excludedWindowIDs"] = Json::array({5, 5, 6});
    // Decoding keeps every stored identifier, blanks included, and collapses duplicates into the
    // sets. Both arrays are required.
    const auto decoded = CapturePrivacyPolicy::fromJson(stored);
    EXPECT_EQ(decoded.excludedApplicationBundleIdentifiers, four);
    EXPECT_EQ(decoded.excludedWindowIDs, (std::set<std::uint32_t>{5, 6}));
    EXPECT_EQ(CapturePrivacyPolicy::fromJson(decoded.toJson()), decoded);
    stored.erase("excludedWindowIDs");
    EXPECT_THROW(CapturePrivacyPolicy::fromJson(stored), JsonDecodingError);

    const CapturePrivacyPolicy policy({"org.other"}, {});
    // The own identifier is added only when it is non-blank and not already listed. It is added as
    // given, leading space included.
    EXPECT_EQ(policy.effectiveExcludedApplicationBundleIdentifiers(std::nullopt), policy.excludedApplicationBundleIdentifiers);
    EXPECT_EQ(policy.effectiveExcludedApplicationBundleIdentifiers("   "), policy.excludedApplicationBundleIdentifiers);
    EXPECT_EQ(policy.effectiveExcludedApplicationBundleIdentifiers("org.other"), policy.excludedApplicationBundleIdentifiers);
    EXPECT_EQ(policy.effectiveExcludedApplicationBundleIdentifiers(" app.brivel.Brivel"),
              (std::set<std::string>{" app.brivel.Brivel", "org.other"}));
}

TEST(CaptureTargetError, DiagnosticTexts) {
    EXPECT_EQ(CaptureTargetError::targetNotFound(CaptureTargetKind::area).diagnosticDescription(),
              "selected capture target is unavailable: area");
    EXPECT_EQ(CaptureTargetError::catalogUnavailable("Cannot open display \":9\"").diagnosticDescription(),
              "capture source catalogue unavailable: Cannot open display \":9\"");
    // The two identity errors share a text but still compare unequal. The target kind is also part
    // of an error's equality.
    EXPECT_EQ(CaptureTargetError::invalidWindowIdentity().diagnosticDescription(),
              CaptureTargetError::invalidApplicationIdentity().diagnosticDescription());
    EXPECT_FALSE(CaptureTargetError::invalidWindowIdentity() == CaptureTargetError::invalidApplicationIdentity());
    EXPECT_FALSE(CaptureTargetError::targetNotFound(CaptureTargetKind::area) ==
                 CaptureTargetError::targetNotFound(CaptureTargetKind::window));
}

}  // namespace
}  // namespace brivel
