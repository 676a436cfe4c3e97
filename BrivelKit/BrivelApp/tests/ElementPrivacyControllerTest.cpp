// The element-picking session over a fake desktop and fake windows: what a session shows, what
// its clicks and keys do to the picked elements, the limit of picks, the live preview, and the
// drawing tools' one-click picks.

#include "EventLoopWait.h"
#include "FakeElementAccessibility.h"

#include "BrivelApp/PrivacyDrawing/ElementPrivacyController.h"

#include <gtest/gtest.h>

#include <atomic>

namespace brivel {
namespace {

using testing::FakeElementAccessibility;
using testing::FakeNode;

// What the controller did to its windows. The picker panels are full-screen windows of this
// process (pid 1) in front of everything, as on a real desktop; the fake puts them into the
// desktop's window list while they are open.
struct FakePickerWindows final : ElementPickerWindows {
    std::shared_ptr<FakeElementAccessibility> ax;
    std::vector<Screen> displays{{{0, 0, 1000, 1000}, true}, {{1000, 0, 800, 600}, false}};
    int pickersOpen = 0;
    std::optional<Rect> banner;
    std::vector<Rect> preview;
    bool ownHidden = false;
    int beeps = 0;
    int alerts = 0;

    std::vector<Screen> screens() const override { return displays; }
    std::optional<Rect> mainVisibleFrame() const override { return Rect{0, 30, 1000, 970}; }
    void hideOwnWindows() override { ownHidden = true; }
    void showOwnWindows() override { ownHidden = false; }
    void openPickers(const std::vector<Screen>& list, ElementPrivacyController&) override {
        pickersOpen = int(list.size());
        ax->change([&] {
            for (int i = 0; i < pickersOpen; ++i) {
                const Rect& f = list[i].frame;
                const DesktopRect r{f.x, f.y, f.width, f.height};
                ax->desktop.insert(ax->desktop.begin(), {.id = std::uint32_t(900 + i), .pid = 1, .rect = r, .bounds = r});
            }
        });
    }
    void closePickers() override {
        pickersOpen = 0;
        ax->change([&] {
            std::erase_if(ax->desktop, [](const DesktopWindow& w) { return w.id >= 900; });
        });
    }
    void redrawPickers() override {}
    void showBanner(const Rect& frame, ElementPrivacyController&) override { banner = frame; }
    void closeBanner() override { banner.reset(); }
    void showPreview(const std::vector<Rect>& rects) override { preview = rects; }
    std::set<std::uint32_t> windowNumbers() const override {
        std::set<std::uint32_t> n;
        for (int i = 0; i < pickersOpen; ++i) n.insert(std::uint32_t(900 + i));
        return n;
    }
    void beep() override { ++beeps; }
    void presentAccessAlert(ElementPrivacyController&) override { ++alerts; }
    void closeAccessAlert() override {}
};

// An application (pid 100) whose window at (100, 100) 800x600 holds ten fields in a row.
struct Scene {
    std::shared_ptr<FakeElementAccessibility> ax = std::make_shared<FakeElementAccessibility>();
    FakePickerWindows* windows = nullptr;
    std::unique_ptr<ElementPrivacyController> controller;
    std::vector<int> counts;
    int doneCalls = 0;
    int ids = 0;
    int settingsOpened = 0;

    Scene() {
        FakeNode* app = ax->add({.label = "app", .kind = AccessibleKind::application, .role = "application", .pid = 100}, nullptr);
        FakeNode* window = ax->add({.label = "window", .kind = AccessibleKind::window, .role = "frame",
                                    .frame = DesktopRect{100, 100, 800, 600}, .name = "Form"}, app);
        for (int i = 0; i < 10; ++i) ax->add({.label = "field", .frame = DesktopRect{field(i).x - 10, 300, 60, 30}}, window);
        ax->desktop = {{.id = 11, .pid = 100, .rect = {100, 100, 800, 600}, .bounds = {100, 80, 800, 620}}};
        ax->applicationIDs = {{100, "org.example.Form"}, {1, "brivel"}};

        ElementPrivacyTracker::Dependencies t;
        t.accessibility = ax;
        t.newID = [this] { return "anchor" + std::to_string(++ids); };
        t.ownPID = 1;
        auto fake = std::make_unique<FakePickerWindows>();
        fake->ax = ax;
        windows = fake.get();
        ElementPrivacyController::Dependencies d;
        d.tracker = std::make_shared<ElementPrivacyTracker>(t);
        d.windows = std::move(fake);
        d.openAccessibilitySettings = [this] { ++settingsOpened; };
        d.previewIntervalMs = 20;
        d.oneClickRetrySeconds = 0.05;
        controller = std::make_unique<ElementPrivacyController>(std::move(d));
    }
    // The middle of field i.
    static Point field(int i) { return {130.0 + i * 70, 315}; }

    void begin() {
        controller->begin([this](int n) { counts.push_back(n); }, [this] { ++doneCalls; });
        ASSERT_TRUE(waitFor([&] { return controller->isPicking(); }));
    }
    // Clicks and waits for the click's answer.
    void click(Point at) {
        const int before = windows->beeps + int(counts.size());
        const auto hint = controller->hint();
        controller->pick(at);
        waitFor([&] { return windows->beeps + int(counts.size()) != before || controller->hint() != hint; }, 2000);
        QCoreApplication::processEvents();
    }
};

TEST(ElementPrivacyController, PicksOnEveryDisplayAndCancelBringsBackWhatWasPicked) {
    Scene s;
    s.begin();
    s.click(Scene::field(0));
    ASSERT_EQ(s.controller->count(), 1);
    s.controller->done();
    EXPECT_EQ(s.doneCalls, 1);

    s.begin();
    EXPECT_EQ(s.windows->pickersOpen, 2) << "one picker panel per display";
    ASSERT_TRUE(s.windows->banner);
    EXPECT_EQ(*s.windows->banner, (Rect{155, 48, 690, 92})) << "centred, 18 below the top of the main display";
    EXPECT_TRUE(s.windows->ownHidden);
    // The picker panels cover every point; they must be looked through, or nothing could be picked.
    s.click(Scene::field(1));
    s.click(Scene::field(2));
    EXPECT_EQ(s.controller->count(), 3);
    EXPECT_EQ(s.controller->selectedRects().size(), 3u);
    s.controller->begin({}, [&] { ADD_FAILURE() << "a second begin while picking"; });

    s.controller->cancel();
    EXPECT_FALSE(s.controller->isPicking());
    EXPECT_EQ(s.controller->count(), 1) << "the element picked before the session";
    EXPECT_EQ(s.counts.back(), 1);
    EXPECT_EQ(s.doneCalls, 2);
    EXPECT_EQ(s.windows->pickersOpen, 0);
    EXPECT_FALSE(s.windows->banner);
    EXPECT_FALSE(s.windows->ownHidden);
}

TEST(ElementPrivacyController, ClicksTheUserMadeCountEvenWhenDoneComesFirst) {
    Scene s;
    s.begin();
    s.controller->pick(Scene::field(0));
    s.controller->done();  // the click is still being looked up
    EXPECT_TRUE(s.controller->isPicking());
    ASSERT_TRUE(waitFor([&] { return !s.controller->isPicking(); }));
    EXPECT_EQ(s.controller->count(), 1);
    EXPECT_EQ(s.doneCalls, 1);

    // A cancel is never deferred: the answer of a click still on its way is dropped.
    s.begin();
    s.controller->pick(Scene::field(1));
    s.controller->cancel();
    waitFor([] { return false; }, 100);
    EXPECT_EQ(s.controller->count(), 1);
}

TEST(ElementPrivacyController, ANinthElementIsRefusedAndTheUserIsToldWhy) {
    Scene s;
    s.begin();
    for (int i = 0; i < 8; ++i) s.click(Scene::field(i));
    ASSERT_EQ(s.controller->count(), 8);
    const std::vector<int> reported = s.counts;
    const int beeps = s.windows->beeps;

    s.click(Scene::field(8));
    EXPECT_EQ(s.controller->count(), 8);
    EXPECT_EQ(s.counts, reported) << "no success is reported for the refused element";
    EXPECT_EQ(s.windows->beeps, beeps + 1);
    EXPECT_EQ(s.controller->currentHint(), ElementPrivacyController::Hint::limitReached);
    EXPECT_TRUE(s.controller->hintIsWarning());

    s.click(Scene::field(0));  // frees a place
    EXPECT_EQ(s.controller->count(), 7);
    EXPECT_EQ(s.controller->currentHint(), ElementPrivacyController::Hint::pick);

    s.click({950, 950});  // nothing there
    EXPECT_EQ(s.controller->currentHint(), ElementPrivacyController::Hint::unavailable);
    EXPECT_EQ(s.windows->beeps, beeps + 2);
}

TEST(ElementPrivacyController, PreviewFollowsThePicksUntilCleared) {
    Scene s;
    s.begin();
    s.click(Scene::field(3));
    s.controller->done();
    EXPECT_TRUE(s.controller->previewRunning()) << "the preview goes on after the session";
    ASSERT_TRUE(waitFor([&] { return !s.windows->preview.empty(); }));
    EXPECT_EQ(s.windows->preview.front(), (Rect{330, 300, 60, 30}));

    s.ax->change([&] { s.ax->nodes[5]->frame = DesktopRect{330, 400, 60, 30}; });
    EXPECT_TRUE(waitFor([&] { return !s.windows->preview.empty() && s.windows->preview.front().y == 400; }));

    s.controller->clearPicked();
    EXPECT_EQ(s.controller->count(), 0);
    EXPECT_FALSE(s.controller->previewRunning());
    EXPECT_TRUE(s.windows->preview.empty());
}

// Picking turns the session-wide accessibility switch on (applications then expose their
// content); the switch goes back when picking ends: at the end of a session, kept or cancelled,
// and when the preview stops outside one (the take ended, the picks were cleared).
TEST(ElementPrivacyController, TheSessionsAccessibilitySwitchIsGivenBackWhenPickingEnds) {
    Scene s;
    const auto switchOff = [&] { return waitFor([&] { return !s.ax->sessionSwitchOn; }); };
    for (const bool cancel : {false, true}) {
        s.begin();
        s.click(Scene::field(cancel ? 1 : 0));
        EXPECT_TRUE(s.ax->sessionSwitchOn) << "on while the user picks";
        cancel ? s.controller->cancel() : s.controller->done();
        EXPECT_TRUE(switchOff()) << (cancel ? "after a cancel" : "after done");
    }
    EXPECT_EQ(s.ax->exposures, 2) << "each session exposes the application's content anew";

    // The drawing tools' one-click pick during a take: given back when the take stops the preview.
    std::optional<ElementToggleAnswer> answer;
    s.controller->toggle(Scene::field(2), [&](ElementToggleAnswer a) { answer = a; });
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_TRUE(s.ax->sessionSwitchOn);
    s.controller->stopPreview();
    EXPECT_TRUE(switchOff()) << "after the take";
}

TEST(ElementPrivacyController, WithoutTheAccessibilityServiceItAsksForItAndEnds) {
    Scene s;
    s.ax->change([&] { s.ax->available = false; });
    s.controller->begin([&](int) { ADD_FAILURE() << "no count without a session"; }, [&] { ++s.doneCalls; });
    ASSERT_TRUE(waitFor([&] { return s.doneCalls == 1; }));
    EXPECT_EQ(s.windows->alerts, 1);
    EXPECT_EQ(s.windows->pickersOpen, 0);
    EXPECT_FALSE(s.controller->accessibilityTrusted());
    s.controller->accessAlertAnswered(false);
    EXPECT_EQ(s.settingsOpened, 0);
    s.controller->accessAlertAnswered(true);
    EXPECT_EQ(s.settingsOpened, 1) << "the alert's button opens the desktop's accessibility settings";
}

TEST(ElementPrivacyController, OneClickPicksForTheDrawingTools) {
    Scene s;
    std::vector<ElementToggleAnswer> answers;
    const auto toggle = [&](Point at) {
        const std::size_t before = answers.size();
        s.controller->toggle(at, [&](ElementToggleAnswer a) { answers.push_back(a); });
        EXPECT_TRUE(waitFor([&] { return answers.size() > before; }));
    };
    using Kind = ElementToggleAnswer::Kind;
    toggle({950, 950});
    EXPECT_EQ(answers.back().kind, Kind::notFound);
    for (int i = 0; i < 8; ++i) toggle(Scene::field(i));
    EXPECT_EQ(answers.back(), (ElementToggleAnswer{Kind::picked, 8}));
    EXPECT_TRUE(s.controller->previewRunning());
    toggle(Scene::field(9));
    EXPECT_EQ(answers.back(), (ElementToggleAnswer{Kind::limitReached, 8}));

    std::optional<std::optional<Rect>> probed;
    s.controller->probe(Scene::field(9), [&](std::optional<Rect> r) { probed = r; });
    ASSERT_TRUE(waitFor([&] { return probed.has_value(); }));
    EXPECT_EQ(*probed, (Rect{750, 300, 60, 30}));
}

}  // namespace
}  // namespace brivel
