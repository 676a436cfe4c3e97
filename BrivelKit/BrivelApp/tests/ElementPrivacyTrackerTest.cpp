// The element tracker over a fake desktop: what it offers for picking, what it
// answers the recorder, and when it refuses to answer.

#include "FakeElementAccessibility.h"

#include "BrivelApp/PrivacyDrawing/ElementPrivacyGeometry.h"
#include "BrivelApp/PrivacyDrawing/ElementPrivacyTracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace brivel {
namespace {

using testing::FakeElementAccessibility;
using testing::FakeNode;

// Each case cuts the covering windows out of a 100x50 element. In "a hole in the middle", a 20x20
// cover at (40, 10) leaves four pieces, in this order: the strip above, the strip below, then left
// and right of the hole in the band between, as the expected list spells it out.
TEST(ElementPrivacyGeometry, CutsCoveredPartsAway) {
    const Rect element{0, 0, 100, 50};
    struct Case {
        const char* name;
        std::vector<Rect> covering;
        std::vector<Rect> visible;
    };
    const Case cases[] = {
        {"nothing in front", {}, {{0, 0, 100, 50}}},
        {"a window elsewhere", {{200, 0, 10, 10}}, {{0, 0, 100, 50}}},
        {"right half covered", {{50, -10, 100, 100}}, {{0, 0, 50, 50}}},
        {"a hole in the middle", {{40, 10, 20, 20}},
         {{0, 0, 100, 10}, {0, 30, 100, 20}, {0, 10, 40, 20}, {60, 10, 40, 20}}},
        {"fully covered", {{-1, -1, 200, 200}}, {}},
        {"two windows", {{50, -10, 100, 100}, {-10, 25, 30, 100}}, {{0, 0, 50, 25}, {20, 25, 30, 25}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument is a clip area; here it is far larger than the element, so only the
        // covering rectangles shape the answer.
        EXPECT_EQ(ElementPrivacyGeometry::visibleRects(element, {-1000, -1000, 3000, 3000}, c.covering), c.visible);
    }
    // An element wholly outside the clip area gives no piece even when nothing covers it.
    EXPECT_TRUE(ElementPrivacyGeometry::visibleRects(element, {500, 500, 10, 10}, {}).empty());
}

// One application (pid 100) with a window at (100, 100) 800x600 holding a
// scroll view and, inside it, a text field; a second application (pid 200)
// whose window may cover part of the first.
struct Desktop {
    std::shared_ptr<FakeElementAccessibility> ax = std::make_shared<FakeElementAccessibility>();
    // Atomic because the tracker's clock lambda reads it on the tracking queue while the test
    // thread moves it forward.
    std::atomic<double> now{100.0};
    FakeNode* app = nullptr;
    FakeNode* window = nullptr;
    FakeNode* scroll = nullptr;
    FakeNode* field = nullptr;
    FakeNode* other = nullptr;
    int ids = 0;

    Desktop() {
        app = ax->add({.label = "app", .kind = AccessibleKind::application, .role = "application", .pid = 100}, nullptr);
        window = ax->add({.label = "window", .kind = AccessibleKind::window, .role = "frame",
                          .frame = DesktopRect{100, 100, 800, 600}, .name = "Editor — notes.txt"}, app);
        scroll = ax->add({.label = "scroll", .kind = AccessibleKind::scrollPane, .role = "scroll pane",
                          .frame = DesktopRect{100, 150, 800, 500}}, window);
        field = ax->add({.label = "field", .frame = DesktopRect{200, 200, 200, 40}}, scroll);
        other = ax->add({.label = "other field", .frame = DesktopRect{500, 400, 100, 30}}, scroll);
        // The one window on the desktop: rect is the content area, while bounds reaches 20 pixels
        // higher, so (300, 90) falls on the title bar and picks nothing.
        ax->desktop = {{.id = 11, .pid = 100, .rect = {100, 100, 800, 600}, .bounds = {100, 80, 800, 620}}};
        // Pid 1 is the tracker's own pid (see ownPID below), which makes window 90 in a later test
        // one of its own windows.
        ax->applicationIDs = {{100, "org.example.Editor"}, {1, "brivel"}};
    }

    std::shared_ptr<ElementPrivacyTracker> tracker() {
        ElementPrivacyTracker::Dependencies d;
        d.accessibility = ax;
        d.clock = [this] { return now.load(); };
        // Ids count up from 1 per call, so the first anchor is "anchor1" and its first region is
        // "anchor1-0".
        d.newID = [this] { return "anchor" + std::to_string(++ids); };
        d.ownPID = 1;
        return std::make_shared<ElementPrivacyTracker>(d);
    }

    // The answer once the tracking queue has stored one (the clock stands still meanwhile).
    static std::optional<std::vector<PrivacyRegion>> settled(ElementPrivacyTracker& t, const CaptureDesktopRect& frame,
                                                             const std::optional<CaptureTarget>& target = {}) {
        // Polls for up to 2 s (400 times 5 ms) and does not move the clock.
        for (int i = 0; i < 400; ++i) {
            if (auto answer = t.regions(frame, target)) return answer;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }
};

constexpr CaptureDesktopRect screen{0, 0, 1000, 1000};

TEST(ElementPrivacyTracker, PicksElementsButNeverWindowsPagesOrTinyThings) {
    Desktop d;
    FakeNode* page = d.ax->add({.label = "page", .kind = AccessibleKind::webDocument, .role = "document web",
                                .frame = DesktopRect{600, 160, 250, 200}, .url = "https://example.org/a"}, d.scroll);
    // A 1.5 pixel wide element, under the 2 pixel limit the refused cases check.
    d.ax->add({.label = "dot", .frame = DesktopRect{610, 170, 1.5, 10}}, page);
    FakeNode* link = d.ax->add({.label = "link", .role = "link", .frame = DesktopRect{700, 300, 40, 20}}, page);
    auto tracker = d.tracker();

    const auto field = tracker->candidate({250, 210}, false);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->selectedRect, (Rect{200, 200, 200, 40}));
    EXPECT_EQ(field->pid, 100);
    EXPECT_EQ(field->windowID, 11u);
    EXPECT_EQ(field->windowContext, "Editor — notes.txt");
    EXPECT_FALSE(field->document);

    // A link inside a web page carries the page's URL, so the anchor can later tell when the page
    // has navigated.
    const auto inPage = tracker->candidate({710, 305}, false);
    ASSERT_TRUE(inPage);
    EXPECT_TRUE(sameElement(inPage->element, FakeElementAccessibility::ref(link)));
    EXPECT_EQ(inPage->documentURL, "https://example.org/a");

    struct Case {
        const char* name;
        Point at;
    };
    const Case refused[] = {
        {"empty part of the scroll view", {150, 600}},
        {"empty part of the page", {800, 340}},
        {"an element under 2 pixels wide", {610, 175}},
        {"outside every window", {950, 950}},
        {"the title bar", {300, 90}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(tracker->candidate(c.at, false));
    }
}

TEST(ElementPrivacyTracker, LooksThroughIgnoredWindowsButNotThroughOwnOnes) {
    Desktop d;
    // Inserted at the front of the desktop list, so this full-screen window of the tracker's own
    // pid lies over everything and hides the field from picking.
    d.ax->change([&] { d.ax->desktop.insert(d.ax->desktop.begin(), {.id = 90, .pid = 1, .rect = {0, 0, 1000, 1000},
                                                                    .bounds = {0, 0, 1000, 1000}}); });
    auto tracker = d.tracker();
    EXPECT_FALSE(tracker->candidate({250, 210}, false));
    // Once its id is ignored, the point reaches the field beneath it again.
    tracker->setIgnoredWindows({90});
    EXPECT_TRUE(tracker->candidate({250, 210}, false));
}

TEST(ElementPrivacyTracker, KeepsAtMostEightAndSaysWhenItRefuses) {
    Desktop d;
    auto tracker = d.tracker();
    std::vector<FakeNode*> fields;
    for (int i = 0; i < 9; ++i) {
        // Nine fields, 30 pixels wide and 40 apart; each click lands 5 pixels inside the field at
        // the same index.
        fields.push_back(d.ax->add({.label = "f", .frame = DesktopRect{120.0 + i * 40, 600, 30, 20}}, d.scroll));
    }
    for (int i = 0; i < 8; ++i) {
        auto c = tracker->candidate({125.0 + i * 40, 605}, false);
        ASSERT_TRUE(c);
        EXPECT_EQ(tracker->toggle(*c), ElementPrivacyTracker::ToggleResult::added);
    }
    ASSERT_TRUE(Desktop::settled(*tracker, screen));
    auto ninth = tracker->candidate({125.0 + 8 * 40, 605}, false);
    ASSERT_TRUE(ninth);
    // The ninth pick is refused because eight are already kept.
    EXPECT_EQ(tracker->toggle(*ninth), ElementPrivacyTracker::ToggleResult::refused);
    EXPECT_EQ(tracker->anchorCount(), 8);
    // After the refused toggle, regions gives no answer until a new walk has run.
    EXPECT_FALSE(tracker->regions(screen, std::nullopt)) << "a refused pick still empties the cache";

    auto again = tracker->candidate({125, 605}, false);
    ASSERT_TRUE(again);
    // Toggling a field that is already kept removes it, leaving 7.
    EXPECT_EQ(tracker->toggle(*again), ElementPrivacyTracker::ToggleResult::removed);
    EXPECT_EQ(tracker->anchorCount(), 7);
}

TEST(ElementPrivacyTracker, AnswersFromTheCacheAndNeverWithAnOldAnswer) {
    Desktop d;
    auto tracker = d.tracker();
    // With nothing picked the answer is an empty list at once, with no walk needed.
    EXPECT_EQ(tracker->regions(screen, std::nullopt), std::vector<PrivacyRegion>{}) << "nothing picked: nothing to blur";
    tracker->toggle(*tracker->candidate({250, 210}, false));

    // The first question only starts a walk; the answer comes from the cache once the walk stores
    // one.
    EXPECT_FALSE(tracker->regions(screen, std::nullopt)) << "the first question for a rectangle has no answer yet";
    const auto answer = Desktop::settled(*tracker, screen);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 1u);
    const PrivacyRegion& r = answer->front();
    EXPECT_EQ(r.id, "anchor1-0");
    // Regions are fractions of the capture: the field at (200, 200) 200x40 on a 1000x1000 screen
    // gives 0.2, 0.2, 0.2 and 0.04.
    EXPECT_DOUBLE_EQ(r.x, 0.2);
    EXPECT_DOUBLE_EQ(r.y, 0.2);
    EXPECT_DOUBLE_EQ(r.width, 0.2);
    EXPECT_DOUBLE_EQ(r.height, 0.04);
    EXPECT_EQ(r.strength, 28);

    d.now = d.now + 0.05;
    EXPECT_TRUE(tracker->regions(screen, std::nullopt)) << "fresh: no new walk yet";
    // Nobody answers any more: past 0.3 s the old answer is withheld, so the frame is dropped.
    d.ax->change([&] { d.ax->silent = true; });
    // 0.05 + 0.26 = 0.31 s after the answer, past the 0.3 s limit, so the cached answer is
    // withheld.
    d.now = d.now + 0.26;
    EXPECT_FALSE(tracker->regions(screen, std::nullopt));
    // With the bus silent, new walks store nothing, so every later question stays unanswered.
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_FALSE(tracker->regions(screen, std::nullopt)) << "an answer without replies is none";
    }
}

// A walk over the bus takes time, and its answer tells where the elements were
// when it read them: the answer's age counts from then, so that at 30 frames a
// second the next walk starts two frames after the last one began, and an answer
// read 0.3 s ago is withheld even if its walk ended later.
TEST(ElementPrivacyTracker, AgesAnAnswerFromWhenItsWalkBegan) {
    struct Walked {
        Desktop d;
        std::shared_ptr<ElementPrivacyTracker> tracker;
        double began = 0;
        Walked() {
            tracker = d.tracker();
            tracker->toggle(*tracker->candidate({250, 210}, false));
            // Each accessibility call moves the clock on by 1 ms, so a walk's length shows up on
            // the clock.
            d.ax->change([&] { d.ax->onCall = [this] { d.now = d.now + 0.001; }; });
            began = d.now;
            EXPECT_TRUE(Desktop::settled(*tracker, screen));
        }
        int calls() {
            int n = 0;
            d.ax->change([&] { n = d.ax->calls; });
            return n;
        }
    };
    {
        SCOPED_TRACE("two frames later");
        Walked w;
        // At least 8 calls, so at least 8 ms, passed during the walk.
        ASSERT_GE(w.d.now - w.began, 0.008) << "the walk takes time";
        // 2/30 s after the walk began the answer is still young enough to give, and it is old
        // enough that a new walk starts.
        w.d.now = w.began + 2 / 30.0;
        const int before = w.calls();
        EXPECT_TRUE(w.tracker->regions(screen, std::nullopt));
        // Waits up to 1 s for the call count to grow.
        for (int i = 0; i < 200 && w.calls() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GT(w.calls(), before) << "a new walk starts";
    }
    {
        SCOPED_TRACE("read 0.305 s ago");
        Walked w;
        // 0.305 s after the walk began, but less than that after it ended; no answer shows that
        // age counts from the start of the walk.
        w.d.now = w.began + 0.305;
        EXPECT_FALSE(w.tracker->regions(screen, std::nullopt));
    }
}

TEST(ElementPrivacyTracker, BlursOnlyWhatIsVisible) {
    struct Case {
        const char* name;
        std::function<void(Desktop&)> scene;
        CaptureDesktopRect capture;
        // Expected pieces in desktop pixels, turned back from the fractional regions below.
        std::vector<Rect> pieces;  // in desktop pixels
    };
    const Case cases[] = {
        {"half covered by another application",
         [](Desktop& d) {
             // Another application's window at x 300 to 600, put in front, covers the field's
             // right half and leaves (200, 200) 100x40.
             d.ax->desktop.insert(d.ax->desktop.begin(), {.id = 21, .pid = 200, .rect = {300, 150, 300, 300},
                                                          .bounds = {300, 150, 300, 300}});
         },
         screen, {{200, 200, 100, 40}}},
        {"scrolled half out of its view", [](Desktop& d) { d.field->frame = DesktopRect{200, 130, 200, 40}; }, screen,
         {{200, 150, 200, 20}}},
        {"hidden", [](Desktop& d) { d.field->hidden = true; }, screen, {}},
        {"window renamed (another document)", [](Desktop& d) { d.window->name = "Editor — other.txt"; }, screen, {}},
        {"window closed", [](Desktop& d) { d.ax->desktop.clear(); }, screen, {}},
        {"outside the captured area", [](Desktop&) {}, CaptureDesktopRect{500, 500, 400, 400}, {}},
        {"partly inside the captured area", [](Desktop&) {}, CaptureDesktopRect{300, 0, 700, 1000},
         {{300, 200, 100, 40}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop d;
        auto tracker = d.tracker();
        tracker->toggle(*tracker->candidate({250, 210}, false));
        // The scene changes only after picking, so the pick itself still finds the field.
        d.ax->change([&] { c.scene(d); });
        const auto answer = Desktop::settled(*tracker, c.capture);
        ASSERT_TRUE(answer);
        std::vector<Rect> pieces;
        for (const PrivacyRegion& r : *answer) {
            // Undoes the normalisation: for the capture at x 300, 700 wide, a region at x 0 is
            // desktop x 300.
            pieces.push_back({c.capture.x + r.x * c.capture.width, c.capture.y + r.y * c.capture.height,
                              r.width * c.capture.width, r.height * c.capture.height});
        }
        EXPECT_EQ(pieces, c.pieces);
    }
}

TEST(ElementPrivacyTracker, StopsBlurringAPageThatNavigatedAway) {
    Desktop d;
    FakeNode* page = d.ax->add({.label = "page", .kind = AccessibleKind::webDocument, .role = "document web",
                                .frame = DesktopRect{600, 160, 250, 200}, .url = "https://bank.example/account"}, d.scroll);
    d.ax->add({.label = "balance", .frame = DesktopRect{620, 200, 100, 20}}, page);
    auto tracker = d.tracker();
    tracker->toggle(*tracker->candidate({630, 205}, false));
    ASSERT_EQ(Desktop::settled(*tracker, screen)->size(), 1u);

    // A new URL on the page ends the blur of the element picked in it.
    d.ax->change([&] { page->url = "https://news.example/"; });
    d.now = d.now + 0.1;
    // The clock moves on 0.1 s first so that this question starts a new walk rather than serving
    // the cached answer.
    tracker->regions(screen, std::nullopt);  // starts a new walk
    std::optional<std::vector<PrivacyRegion>> answer;
    // Waits for an empty answer, because the old cached one may come back until the new walk is
    // stored.
    for (int i = 0; i < 400 && !(answer && answer->empty()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        answer = tracker->regions(screen, std::nullopt);
    }
    EXPECT_EQ(answer, std::vector<PrivacyRegion>{});
}

TEST(ElementPrivacyTracker, WindowCaptureIsRelativeToTheWindowAndSkipsOtherWindows) {
    Desktop d;
    auto tracker = d.tracker();
    tracker->toggle(*tracker->candidate({250, 210}, false));
    const CaptureTarget thisWindow{CaptureWindowTarget{11, "org.example.Editor", {}}};
    const CaptureTarget anotherWindow{CaptureWindowTarget{12, "org.example.Editor", {}}};
    // Window 12 of the same application lies behind at (0, 0) 50x50, so it covers nothing.
    d.ax->change([&] { d.ax->desktop.push_back({.id = 12, .pid = 100, .rect = {0, 0, 50, 50}, .bounds = {0, 0, 50, 50}}); });

    const auto answer = Desktop::settled(*tracker, screen, thisWindow);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 1u);
    // For a window capture the region is relative to the window's content rect at (100, 100)
    // 800x600, so the field at (200, 200) is at 100/800 and 100/600.
    EXPECT_DOUBLE_EQ(answer->front().x, 100.0 / 800);
    EXPECT_DOUBLE_EQ(answer->front().y, 100.0 / 600);
    // Capturing another window of the same application blurs nothing, even though the picked field
    // is visible on the desktop.
    EXPECT_EQ(Desktop::settled(*tracker, screen, anotherWindow), std::vector<PrivacyRegion>{});
}

}  // namespace
}  // namespace brivel
