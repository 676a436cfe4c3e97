// Capture source catalogue, target resolution and the screen source factory, on
// fixed screen snapshots.
#include "Recorder/CaptureSourceCatalog.h"
#include "Recorder/CaptureTargetResolver.h"
#include "Recorder/DisplayInfo.h"
#include "Recorder/RecordingError.h"
#include "Recorder/ScreenCaptureSourceFactory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace brivel {
namespace {

// Fake screen source with a fixed snapshot. Once fail is set, it throws an unavailable
// ScreenCaptureError carrying an X connection message instead. A test can set fail after a factory
// already holds the source.
struct FixedContent : ScreenContentSource {
    ScreenContent snapshot;
    bool fail = false;
    ScreenContent content() override {
        if (fail) throw ScreenCaptureError(ScreenCaptureError::Kind::unavailable, "cannot connect to the X display");
        return snapshot;
    }
};

// Builds a catalogue display. A frame of zero width, as the default has, is replaced by {0, 0, w,
// h}, so the display spans its size in points. Passing std::nullopt leaves the display without a
// frame.
CaptureDisplaySource display(std::uint32_t id, int w, int h, std::optional<double> factor,
                             std::optional<CaptureDesktopRect> frame = CaptureDesktopRect{0, 0, 0, 0}) {
    if (frame && frame->width == 0) frame = CaptureDesktopRect{0, 0, double(w), double(h)};
    return {id, w, h, factor, "d", frame};
}

// Runs f and returns the CaptureTargetError it threw, or nothing if f returned normally. Any other
// exception passes through and fails the test.
template <class F>
std::optional<CaptureTargetError> errorOf(F f) {
    try {
        f();
    } catch (const CaptureTargetError& e) {
        return e;
    }
    return std::nullopt;
}

TEST(CaptureSourceCatalog, PixelSizeRoundsHalvesUpAndNeedsAUsableFactor) {
    EXPECT_EQ(display(1, 1512, 982, 2.0).pixelSize(), (CapturePixelSize{3024, 1964}));
    EXPECT_EQ(display(1, 3, 10, 1.5).pixelSize(), (CapturePixelSize{5, 15}));
    for (std::optional<double> bad : {std::optional<double>{}, std::optional<double>{0.0}, std::optional<double>{-1.0},
                                      std::optional<double>{INFINITY}, std::optional<double>{NAN}})
        EXPECT_FALSE(display(1, 100, 100, bad).pixelSize());
    EXPECT_FALSE(display(1, 0, 100, 1.0).pixelSize());
}

TEST(CaptureSourceCatalog, NamesDisplaysAndGroupsWindowsIntoApplicationsPerDisplay) {
    ScreenContent content;
    // Display entries hold ID, server name, desktop rectangle and the primary flag. The catalogue
    // names displays by position and size rather than by server name.
    content.displays = {{10, "LEFT", {0, 0, 960, 1080}, true}, {11, "RIGHT", {960, 0, 960, 1080}, false}};
    // Window 400 has no identifier or name and is dropped. Window 300 belongs to this process and
    // is credited to the bundle identifier passed in, as windows[2] checks.
    content.windows = {
        {100, 101, 4242, "editor", "Editor", std::string("notes"), {100, 100, 300, 200}},
        {200, 201, 4343, "terminal", "Terminal", std::nullopt, {900, 100, 300, 200}},  // across the border
        {300, 301, std::int64_t(getpid()), "qtapp", "qtapp", std::nullopt, {10, 10, 50, 50}},
        {400, 401, 4444, "", "", std::nullopt, {10, 10, 50, 50}},  // no identity: left out
    };
    const auto catalog = CaptureSourceCatalog::fromContent(content, CaptureSourceCatalog::defaultDisplayName, getpid(),
                                                           std::string("app.brivel.Brivel"));
    ASSERT_EQ(catalog.displays.size(), 2u);
    EXPECT_EQ(catalog.displays[0].displayName, "Display 1 (960\u00D71080)");
    EXPECT_EQ(catalog.displays[1].displayName, "Display 2 (960\u00D71080)");
    ASSERT_EQ(catalog.windows.size(), 3u);
    EXPECT_EQ(catalog.windows[2].owningApplicationBundleIdentifier, "app.brivel.Brivel");
    // The editor window lies inside the left display, so its application has a capture display.
    // The terminal window spans x 900 to 1200 across the border at 960, so it is visible on both
    // displays and has no capture display.
    ASSERT_EQ(catalog.applications.size(), 3u);
    EXPECT_EQ(catalog.applications[0].captureDisplayID, 10u);
    EXPECT_EQ(catalog.applications[1].visibleDisplayIDs, (std::set<std::uint32_t>{10, 11}));
    EXPECT_FALSE(catalog.applications[1].captureDisplayID);
}

TEST(CaptureTargetResolver, AreasCoverTheirFractionsInPointsAndPixels) {
    const CaptureDisplaySource retina = display(1, 1512, 982, 2.0);
    const NormalizedRect center = CaptureAreaPresets::normalizedRect(CaptureAreaPreset::center80);
    EXPECT_EQ(CaptureTargetResolver::sourceRect(center, retina), (CaptureSourceRect{0.1 * 1512, 0.1 * 982, 0.8 * 1512, 0.8 * 982}));
    // The expected sizes match rounding both edges before subtracting. Left edge: 0.1 × 3024 =
    // 302.4 → 302. Right edge: 0.9 × 3024 = 2721.6 → 2722, so the width is 2420. The heights
    // likewise give 196 and 1768 − 196 = 1572.
    EXPECT_EQ(CaptureTargetResolver::outputPixelRect(center, {3024, 1964}), (CapturePixelRect{302, 196, 2420, 1572}));
    struct Case { CaptureAreaPreset preset; CapturePixelRect expected; };
    for (const Case& c : {Case{CaptureAreaPreset::topHalf, {0, 0, 1920, 540}}, Case{CaptureAreaPreset::bottomHalf, {0, 540, 1920, 540}},
                          Case{CaptureAreaPreset::rightHalf, {960, 0, 960, 1080}}}) {
        EXPECT_EQ(CaptureTargetResolver::outputPixelRect(CaptureAreaPresets::normalizedRect(c.preset), {1920, 1080}), c.expected);
    }
}

TEST(CaptureTargetResolver, RefusesTargetsWithTheReason) {
    CaptureSourceCatalog catalog;
    catalog.displays = {display(1, 1920, 1080, 1.0), display(2, 800, 600, std::nullopt)};
    catalog.windows = {{7, "editor", std::nullopt, CaptureDesktopRect{0, 0, 10, 10}},
                       {8, "own", std::nullopt, CaptureDesktopRect{0, 0, 10, 10}}};
    catalog.applications = {{"editor", "Editor", 1u, {1}}, {"wide", "Wide", std::nullopt, {1, 2}},
                            {"hidden", "Hidden", std::nullopt, {}}};
    CapturePrivacyPolicy privacy({"blocked"}, {9});
    using K = CaptureTargetKind;
    struct Case {
        const char* name;
        CaptureTarget target;
        CapturePrivacyPolicy policy;
        std::optional<CaptureTargetError> expected;
    };
    // The cases show the order of checks. The own application is refused before privacy applies.
    // An excluded owner is reported as an application exclusion even when its window number is
    // excluded too. A display without a scale factor can be captured whole but not in part.
    const Case cases[] = {
        {"unknown display", {CaptureDisplayTarget{5, {}}}, {}, CaptureTargetError::targetNotFound(K::display)},
        {"window of another owner", {CaptureWindowTarget{7, "other", {}}}, {}, CaptureTargetError::targetNotFound(K::window)},
        {"blank owner", {CaptureWindowTarget{7, "  ", {}}}, {}, CaptureTargetError::invalidWindowIdentity()},
        {"own window", {CaptureWindowTarget{8, "own", {}}}, CapturePrivacyPolicy({"own"}, {8}), CaptureTargetError::ownApplicationCannotBeCaptured()},
        {"excluded owner", {CaptureWindowTarget{7, "editor", {}}}, CapturePrivacyPolicy({"editor"}, {7}),
         CaptureTargetError::targetExcludedByPrivacy(K::application)},
        {"excluded number", {CaptureWindowTarget{7, "editor", {}}}, CapturePrivacyPolicy({}, {7}),
         CaptureTargetError::targetExcludedByPrivacy(K::window)},
        {"blank application", {CaptureApplicationTarget{"\n", {}}}, {}, CaptureTargetError::invalidApplicationIdentity()},
        {"two displays", {CaptureApplicationTarget{"wide", {}}}, {}, CaptureTargetError::applicationSpansMultipleDisplays()},
        {"no canvas", {CaptureApplicationTarget{"hidden", {}}}, {}, CaptureTargetError::applicationHasNoCaptureCanvas()},
        {"area without factor", {CaptureAreaTarget{2, CaptureAreaPresets::normalizedRect(CaptureAreaPreset::topHalf)}}, {},
         CaptureTargetError::invalidDisplayGeometry(2)},
        {"display without factor", {CaptureDisplayTarget{2, {}}}, {}, std::nullopt},
        {"application", {CaptureApplicationTarget{"editor", {}}}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The resolver is told that "own" is this application's identifier.
        EXPECT_EQ(errorOf([&] { CaptureTargetResolver::resolve(c.target, catalog, c.policy, std::string("own")); }), c.expected);
    }
    // Without a display ID the legacy default fails as a missing display. With an ID it names that
    // display, with no display name.
    EXPECT_EQ(errorOf([&] { CaptureTargetResolver::legacyDefault(catalog, std::nullopt); }),
              CaptureTargetError::targetNotFound(K::display));
    EXPECT_EQ(CaptureTargetResolver::legacyDefault(catalog, 2u), (CaptureTarget{CaptureDisplayTarget{2, std::nullopt}}));
}

// In this snapshot, display 11 is primary, sits at x 1920 and measures 1280×1024 points. Window
// 400 has zero width. content is shared with every factory, so a test can set fail afterwards.
class ScreenCaptureSourceFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        content->snapshot.displays = {{10, "LEFT", {0, 0, 1920, 1080}, false}, {11, "RIGHT", {1920, 0, 1280, 1024}, true}};
        content->snapshot.windows = {
            {100, 101, 4242, "editor", "Editor", std::string("notes"), {100, 120, 640, 480}},
            {200, 201, 4343, "secret", "Secret", std::nullopt, {300, 300, 200, 200}},
            {300, 301, std::int64_t(getpid()), "qtapp", "qtapp", std::nullopt, {50, 50, 100, 100}},
            {400, 401, 4444, "flat", "Flat", std::nullopt, {50, 50, 0, 100}},
        };
    }
    // Builds a factory with "app.brivel.Brivel" as this application's identifier and resolves the
    // target. An empty target means the main display.
    LiveCaptureSource resolve(std::optional<CaptureTarget> target, CapturePrivacyPolicy policy = {}) {
        return ScreenCaptureSourceFactory(std::move(target), std::move(policy), std::string("app.brivel.Brivel"), content).resolve();
    }
    std::shared_ptr<FixedContent> content = std::make_shared<FixedContent>();
};

TEST_F(ScreenCaptureSourceFactoryTest, AreasCaptureTheRectangleTheirFrameNames) {
    // One convention for every kind: the top half is the top of the display, on
    // the screen and in the frame that live privacy rectangles are placed in.
    struct Case { CaptureAreaPreset preset; ScreenRect grabbed; CaptureDesktopRect frame; };
    const Case cases[] = {
        {CaptureAreaPreset::topHalf, {0, 0, 1920, 540}, {0, 0, 1920, 540}},
        {CaptureAreaPreset::bottomHalf, {0, 540, 1920, 540}, {0, 540, 1920, 540}},
        {CaptureAreaPreset::rightHalf, {960, 0, 960, 1080}, {960, 0, 960, 1080}},
    };
    for (const Case& c : cases) {
        const LiveCaptureSource source = resolve(CaptureTarget::area(10, c.preset));
        EXPECT_EQ(source.filter.sourceRect, c.grabbed);
        EXPECT_EQ(source.cursorFrame, c.frame);
        EXPECT_EQ(source.widthInPoints, c.grabbed.width);
        EXPECT_EQ(source.heightInPoints, c.grabbed.height);
    }
    // On display 11 the bottom half starts halfway down the 1024 points, at 512. It is shifted by
    // the display's origin x of 1920.
    const LiveCaptureSource right = resolve(CaptureTarget::area(11, CaptureAreaPreset::bottomHalf));
    EXPECT_EQ(right.filter.sourceRect, (ScreenRect{1920, 512, 1280, 512}));
    EXPECT_EQ(right.cursorFrame, (CaptureDesktopRect{1920, 512, 1280, 512}));
}

TEST_F(ScreenCaptureSourceFactoryTest, DisplaysKeepThisApplicationAndExcludedOnesOut) {
    // The policy excludes window 100 by number and the owner "secret" by identifier, which removes
    // process 4343 and window 200. This process and its window 300 are left out as the own
    // application.
    const LiveCaptureSource main = resolve(std::nullopt, CapturePrivacyPolicy({"secret"}, {100}));
    EXPECT_EQ(main.filter.sourceRect, (ScreenRect{1920, 0, 1280, 1024})) << "the primary display";
    EXPECT_EQ(main.filter.excludedProcessIDs, (std::set<std::int64_t>{getpid(), 4343}));
    EXPECT_EQ(main.filter.excludedWindowIDs, (std::set<std::uint32_t>{100, 200, 300}));
    // With no own identifier, no process is excluded, not even this one.
    const LiveCaptureSource anonymous =
        ScreenCaptureSourceFactory(CaptureTarget{CaptureDisplayTarget{10, {}}}, {}, std::nullopt, content).resolve();
    EXPECT_TRUE(anonymous.filter.excludedProcessIDs.empty());
}

TEST_F(ScreenCaptureSourceFactoryTest, WindowsAndApplications) {
    const LiveCaptureSource window = resolve(CaptureTarget{CaptureWindowTarget{100, "editor", {}}});
    EXPECT_EQ(window.filter.windowID, 100u);
    EXPECT_EQ(window.cursorFrame, (CaptureDesktopRect{100, 120, 640, 480}));
    EXPECT_EQ(window.widthInPoints, 640);
    // A window of zero width cannot be captured and is reported as not found.
    EXPECT_EQ(errorOf([&] { resolve(CaptureTarget{CaptureWindowTarget{400, "flat", {}}}); }),
              CaptureTargetError::targetNotFound(CaptureTargetKind::window));
    // An application target captures its whole capture display, 10 here. The editor's own window
    // stays in, while window 200 of another owner is excluded.
    const LiveCaptureSource application = resolve(CaptureTarget{CaptureApplicationTarget{"editor", {}}});
    EXPECT_EQ(application.filter.sourceRect, (ScreenRect{0, 0, 1920, 1080}));
    EXPECT_FALSE(application.filter.excludedWindowIDs.count(100));
    EXPECT_TRUE(application.filter.excludedWindowIDs.count(200));
    // With fail set on the shared source, the factory's catalogue read throws. The error becomes
    // catalogUnavailable carrying the source's message.
    content->fail = true;
    EXPECT_EQ(errorOf([&] { resolve(std::nullopt); }), CaptureTargetError::catalogUnavailable("cannot connect to the X display"));
}

TEST(DisplayInfo, NamesListsAndFailures) {
    // An empty server name falls back to a name made from the size, and allDisplays also adds the
    // display's index. A given name is kept as it is.
    EXPECT_EQ(DisplayInfo(1, 1920, 1080, 1.0, "").name, "Дисплей (1920\u00D71080)");
    EXPECT_EQ(DisplayInfo(1, 1920, 1080, 1.0, "HDMI-1").name, "HDMI-1");
    FixedContent content;
    content.snapshot.displays = {{10, "", {0, 0, 1920, 1080}, false}, {11, "DP-2", {1920, 0, 2560, 1440}, true}};
    const auto all = DisplayInfo::allDisplays(content);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, "Дисплей 1 (1920\u00D71080)");
    EXPECT_EQ(all[1], DisplayInfo(11, 2560, 1440, 1.0, "DP-2"));
    // The main display is the one flagged primary, not the first one listed.
    EXPECT_EQ(DisplayInfo::mainDisplay(content).displayID, 11u) << "the primary display";
    content.snapshot.displays.clear();
    // The rethrow lets EXPECT_THROW check the type while the inner EXPECT_EQ checks the exact
    // error value.
    EXPECT_THROW(
        try { DisplayInfo::mainDisplay(content); } catch (const RecordingError& e) {
            EXPECT_EQ(e, RecordingError::deviceUnavailable("screen: no displays available"));
            throw;
        },
        RecordingError);
    // A failing source becomes deviceUnavailable, with its message prefixed by "screen: ".
    content.fail = true;
    try {
        DisplayInfo::allDisplays(content);
        ADD_FAILURE();
    } catch (const RecordingError& e) {
        EXPECT_EQ(e, RecordingError::deviceUnavailable("screen: cannot connect to the X display"));
    }
}

// No display, or an X server that refuses us, is the screen permission failure
// for every way the screen is first reached; other faults stay device errors.
TEST(DisplayInfo, ARefusedOrMissingDisplayIsTheScreenPermissionError) {
    const char* saved = std::getenv("DISPLAY");
    // The value is copied before any setenv call, because setenv may invalidate the pointer getenv
    // returned. It is restored after the loop so later tests see the original DISPLAY.
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    struct Case { const char* name; std::optional<std::string> display; };
    const Case cases[] = {
        {"no display set", std::nullopt},
        {"nothing listening", ":917"},
        {"not a display name", "nonsense"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.display) setenv("DISPLAY", c.display->c_str(), 1); else unsetenv("DISPLAY");
        ScreenContentSourceLive live;
        // Returns true only when the call throws permissionDenied for the screen. A normal return
        // or any other RecordingError counts as false.
        const auto refused = [](auto&& call) {
            try {
                call();
            } catch (const RecordingError& e) {
                return e == RecordingError::permissionDenied("screen");
            }
            return false;
        };
        EXPECT_TRUE(refused([&] { DisplayInfo::mainDisplay(live); }));
        // The factory gets its own live source, so the check covers the first connection made
        // through the factory as well as through DisplayInfo.
        ScreenCaptureSourceFactory factory(std::nullopt, CapturePrivacyPolicy{}, std::nullopt,
                                           std::make_shared<ScreenContentSourceLive>());
        EXPECT_TRUE(refused([&] { factory.resolve(); }));
    }
    if (previous) setenv("DISPLAY", previous->c_str(), 1); else unsetenv("DISPLAY");
}

}  // namespace
}  // namespace brivel
