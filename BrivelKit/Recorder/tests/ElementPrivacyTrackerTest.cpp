// The element tracker over a fake desktop: what it offers for picking, what it
// answers the recorder, and when it refuses to answer.

#include "FakeElementAccessibility.h"

#include "Recorder/ElementPrivacyGeometry.h"
#include "Recorder/ElementPrivacyTracker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace brivel {
namespace {

// Looks, 5 ms apart, for what the tracking queue brings about: only a hang runs out of them.
constexpr int hangPolls = 12000;

using testing::FakeElementAccessibility;
using testing::FakeNode;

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
        EXPECT_EQ(ElementPrivacyGeometry::visibleRects(element, {-1000, -1000, 3000, 3000}, c.covering), c.visible);
    }
    EXPECT_TRUE(ElementPrivacyGeometry::visibleRects(element, {500, 500, 10, 10}, {}).empty());
}

// One application (pid 100) with a window at (100, 100) 800x600 holding a
// scroll view and, inside it, a text field; a second application (pid 200)
// whose window may cover part of the first.
struct Desktop {
    std::shared_ptr<FakeElementAccessibility> ax = std::make_shared<FakeElementAccessibility>();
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
        ax->desktop = {{.id = 11, .pid = 100, .rect = {100, 100, 800, 600}, .bounds = {100, 80, 800, 620}}};
        ax->applicationIDs = {{100, "org.example.Editor"}, {1, "brivel"}};
    }

    std::shared_ptr<ElementPrivacyTracker> tracker() {
        ElementPrivacyTracker::Dependencies d;
        d.accessibility = ax;
        d.clock = [this] { return now.load(); };
        d.newID = [this] { return "anchor" + std::to_string(++ids); };
        d.ownPID = 1;
        return std::make_shared<ElementPrivacyTracker>(d);
    }

    // The answer once the tracking queue has stored one (the clock stands still meanwhile).
    static std::optional<std::vector<PrivacyRegion>> settled(ElementPrivacyTracker& t, const CaptureDesktopRect& frame,
                                                             const std::optional<CaptureTarget>& target = {}) {
        for (int i = 0; i < hangPolls; ++i) {
            if (auto answer = t.regions(frame, target, std::nullopt)) return answer;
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

// The bus may give a window's frame as its client area, as the whole window with its
// decorations, or (GTK) as the client area with the title bar above it.
TEST(ElementPrivacyTracker, FindsTheWindowHoweverTheBusFramesIt) {
    struct Case {
        const char* name;
        DesktopRect frame;
        bool pickable;
    };
    const Case cases[] = {
        {"client area", {100, 100, 800, 600}, true},
        {"with the title bar and borders", {98, 80, 804, 622}, true},
        {"client area and title bar", {100, 80, 800, 620}, true},
        {"another window", {100, 140, 800, 560}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desktop d;
        d.ax->change([&] {
            d.window->frame = c.frame;
            d.ax->desktop.front().bounds = {98, 80, 804, 622};
        });
        EXPECT_EQ(d.tracker()->candidate({250, 210}, false).has_value(), c.pickable);
    }
}

TEST(ElementPrivacyTracker, LooksThroughIgnoredWindowsButNotThroughOwnOnes) {
    Desktop d;
    d.ax->change([&] { d.ax->desktop.insert(d.ax->desktop.begin(), {.id = 90, .pid = 1, .rect = {0, 0, 1000, 1000},
                                                                    .bounds = {0, 0, 1000, 1000}}); });
    auto tracker = d.tracker();
    EXPECT_FALSE(tracker->candidate({250, 210}, false));
    tracker->setIgnoredWindows({90});
    EXPECT_TRUE(tracker->candidate({250, 210}, false));
}

TEST(ElementPrivacyTracker, KeepsAtMostEightAndSaysWhenItRefuses) {
    Desktop d;
    auto tracker = d.tracker();
    std::vector<FakeNode*> fields;
    for (int i = 0; i < 9; ++i) {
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
    EXPECT_EQ(tracker->toggle(*ninth), ElementPrivacyTracker::ToggleResult::refused);
    EXPECT_EQ(tracker->anchorCount(), 8);
    EXPECT_FALSE(tracker->regions(screen, std::nullopt, std::nullopt)) << "a refused pick still empties the cache";

    auto again = tracker->candidate({125, 605}, false);
    ASSERT_TRUE(again);
    EXPECT_EQ(tracker->toggle(*again), ElementPrivacyTracker::ToggleResult::removed);
    EXPECT_EQ(tracker->anchorCount(), 7);
}

TEST(ElementPrivacyTracker, AnswersFromTheCacheAndNeverWithAnOldAnswer) {
    Desktop d;
    auto tracker = d.tracker();
    EXPECT_EQ(tracker->regions(screen, std::nullopt, std::nullopt), std::vector<PrivacyRegion>{}) << "nothing picked: nothing to blur";
    tracker->toggle(*tracker->candidate({250, 210}, false));

    EXPECT_FALSE(tracker->regions(screen, std::nullopt, std::nullopt)) << "the first question for a rectangle has no answer yet";
    const auto answer = Desktop::settled(*tracker, screen);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 1u);
    const PrivacyRegion& r = answer->front();
    EXPECT_EQ(r.id, "anchor1-0");
    EXPECT_DOUBLE_EQ(r.x, 0.2);
    EXPECT_DOUBLE_EQ(r.y, 0.2);
    EXPECT_DOUBLE_EQ(r.width, 0.2);
    EXPECT_DOUBLE_EQ(r.height, 0.04);
    EXPECT_EQ(r.strength, 28);

    d.now = d.now + 0.05;
    EXPECT_TRUE(tracker->regions(screen, std::nullopt, std::nullopt)) << "fresh: no new walk yet";
    // Nobody answers any more: the field is blurred where it was last seen, for a second, then
    // the answer is none and the frames wait.
    d.ax->change([&] { d.ax->silent = true; });
    d.now = d.now + 0.26;
    const auto guessed = Desktop::settled(*tracker, screen);
    ASSERT_TRUE(guessed) << "an element that did not answer is blurred where it was";
    EXPECT_EQ(*guessed, *answer);
    d.now = d.now + 1.0;
    tracker->regions(screen, std::nullopt, std::nullopt);
    for (int i = 0; i < 50; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a guess must not come meanwhile: nothing to wait for
        EXPECT_FALSE(tracker->regions(screen, std::nullopt, std::nullopt)) << "unseen for over a second: no guess";
    }
}

// A walk over the bus takes time. Its answer places every element where its window is when the
// walk ends, so the answer's age counts from then: a slow walk's answer is given, a new walk
// starts two frames after it, and 0.3 s after it the answer is withheld.
TEST(ElementPrivacyTracker, AgesAnAnswerFromTheWindowListThatPlacedIt) {
    struct Walked {
        Desktop d;
        std::shared_ptr<ElementPrivacyTracker> tracker;
        double began = 0;
        double placed = 0;
        Walked() {
            tracker = d.tracker();
            tracker->toggle(*tracker->candidate({250, 210}, false));
            d.ax->change([&] { d.ax->onCall = [this] { d.now = d.now + 0.02; }; });
            began = d.now;
            EXPECT_TRUE(Desktop::settled(*tracker, screen));
            placed = d.now;
        }
        int calls() {
            int n = 0;
            d.ax->change([&] { n = d.ax->calls; });
            return n;
        }
    };
    {
        SCOPED_TRACE("a slow walk, two frames later");
        Walked w;
        ASSERT_GE(w.placed - w.began, 0.3) << "the walk took longer than an answer lives";
        w.d.now = w.placed + 2 / 30.0;
        const int before = w.calls();
        EXPECT_TRUE(w.tracker->regions(screen, std::nullopt, std::nullopt));
        for (int i = 0; i < hangPolls && w.calls() == before; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GT(w.calls(), before) << "a new walk starts";
    }
    {
        SCOPED_TRACE("placed 0.305 s ago");
        Walked w;
        w.d.now = w.placed + 0.305;
        EXPECT_FALSE(w.tracker->regions(screen, std::nullopt, std::nullopt));
    }
}

// A window that moves faster than the walks re-read it stretches its elements' regions over where
// the last walk saw it, where it is now and where it was at the questions in between (the frame
// being blurred was grabbed somewhere among them): the field is never left sharp beside its blur.
TEST(ElementPrivacyTracker, RegionsSpanAWindowMovedSinceTheWalk) {
    struct Case {
        const char* what;
        std::vector<Point> windowAt;  // at the questions, in turn
        Rect region;                  // in desktop pixels, within the captured 1000x1000
    };
    const Case cases[] = {
        {"still", {{100, 100}}, Rect{200, 200, 200, 40}},
        {"moved down and right", {{114, 107}}, Rect{200, 200, 214, 47}},
        {"moved up and left", {{60, 90}}, Rect{160, 190, 240, 50}},
        {"moved partly out of the captured area", {{750, 100}}, Rect{200, 200, 800, 40}},
        {"went right and came back", {{130, 100}, {100, 100}}, Rect{200, 200, 230, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Desktop d;
        auto tracker = d.tracker();
        tracker->toggle(*tracker->candidate({250, 210}, false));
        ASSERT_TRUE(Desktop::settled(*tracker, screen));  // the field at (200, 200) 200x40
        std::optional<std::vector<PrivacyRegion>> answer;
        for (const Point at : c.windowAt) {
            d.ax->change([&] {
                d.ax->desktop.front().rect = {at.x, at.y, 800, 600};
                d.ax->desktop.front().bounds = {at.x, at.y - 20, 800, 620};
            });
            answer = tracker->regions(screen, std::nullopt, std::nullopt);  // the clock stands still: no new walk
        }
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->size(), 1u);
        const PrivacyRegion& r = answer->front();
        EXPECT_NEAR(r.x * 1000, c.region.x, 1e-6);
        EXPECT_NEAR(r.y * 1000, c.region.y, 1e-6);
        EXPECT_NEAR(r.width * 1000, c.region.width, 1e-6);
        EXPECT_NEAR(r.height * 1000, c.region.height, 1e-6);
    }
}

// A busy machine blurs a frame long after it was grabbed. The regions cover where the window was
// at the grab, told by the grabs themselves, however late the frame comes, and only that; a frame grabbed before
// anything was known of the window gets no answer. A recorder too busy to ask for a while still
// finds a fresh answer, for the grabs keep the walks going.
TEST(ElementPrivacyTracker, ALateFrameIsBlurredWhereItsWindowWasWhenItWasGrabbed) {
    Desktop d;
    auto tracker = d.tracker();
    const auto moveTo = [&](double x) {
        d.ax->change([&] {
            d.ax->desktop.front().rect = {x, 100, 800, 600};
            d.ax->desktop.front().bounds = {x, 80, 800, 620};
        });
    };
    // Frames at 30 a second for `seconds`, nobody asking; the walks they start are let finish.
    const auto grab = [&](double seconds) {
        double last = d.now;
        for (int i = 0; i < std::lround(seconds * 30); ++i) {
            d.now = d.now + 1 / 30.0;
            last = d.now;
            tracker->frameGrabbed(last);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the walks run beside the frames
        }
        return last;
    };
    tracker->toggle(*tracker->candidate({250, 210}, false));
    const double beforeAnything = d.now - 0.01;
    ASSERT_TRUE(Desktop::settled(*tracker, screen));  // the field at (200, 200) 200x40
    grab(0.2);
    moveTo(130);
    const double atTheTurn = grab(1 / 30.0);
    moveTo(100);
    grab(2.0);  // back where it was, long after the frame at the turn was grabbed

    const auto lateFrame = tracker->regions(screen, std::nullopt, atTheTurn);
    ASSERT_TRUE(lateFrame) << "the grabs kept the answer fresh";
    ASSERT_EQ(lateFrame->size(), 1u);
    EXPECT_NEAR(lateFrame->front().x * 1000, 200, 1e-6);
    EXPECT_NEAR(lateFrame->front().width * 1000, 230, 1e-6) << "spans the window's place at the grab";

    const auto newFrame = tracker->regions(screen, std::nullopt, d.now - 1 / 30.0);
    ASSERT_TRUE(newFrame);
    EXPECT_NEAR(newFrame->front().width * 1000, 200, 1e-6) << "a frame grabbed after the window came back";

    EXPECT_FALSE(tracker->regions(screen, std::nullopt, beforeAnything)) << "where the window was is not known";

    // Gone far since the frame was grabbed, and walked there since: the frame's region stays where
    // the window was at its grab, not over the fields around (where it went since, where the walks
    // saw it).
    const double atRest = grab(1 / 30.0);
    moveTo(400);
    grab(1.0);
    const auto restingFrame = tracker->regions(screen, std::nullopt, atRest);
    ASSERT_TRUE(restingFrame);
    ASSERT_EQ(restingFrame->size(), 1u);
    EXPECT_NEAR(restingFrame->front().x * 1000, 200, 1e-6);
    EXPECT_NEAR(restingFrame->front().width * 1000, 200, 1e-6);
}

// The edge that another window cuts off an element stays where that window is while the element's
// window moves: a frame grabbed once the window had gone left, out from under the cover, is blurred
// up to the cover, not up to where the cut edge would have gone with the window.
TEST(ElementPrivacyTracker, APieceCutByAnotherWindowReachesTheCoverWhereverItsWindowWent) {
    Desktop d;
    d.ax->desktop.insert(d.ax->desktop.begin(), {.id = 22, .pid = 200, .rect = {300, 150, 300, 200}, .bounds = {300, 130, 300, 220}});
    auto tracker = d.tracker();
    tracker->toggle(*tracker->candidate({250, 210}, false));
    const auto walked = Desktop::settled(*tracker, screen);
    ASSERT_TRUE(walked);
    ASSERT_EQ(walked->size(), 1u);
    EXPECT_NEAR((walked->front().x + walked->front().width) * 1000, 300, 1e-6) << "cut at the cover";
    d.ax->change([&] {
        d.ax->desktop.back().rect.x = 50;
        d.ax->desktop.back().bounds.x = 50;
    });
    for (const double after : {0.01, 0.02}) tracker->frameGrabbed(d.now = 100 + after);
    const auto answer = tracker->regions(screen, std::nullopt, d.now.load());
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 1u);
    EXPECT_LE(answer->front().x * 1000, 150 + 1e-6);
    EXPECT_NEAR((answer->front().x + answer->front().width) * 1000, 300, 1e-6) << "up to the cover";
}

// A busy application learns late that its window moved and places its elements where it believes
// the window is: the regions follow the window the display server moved, whether the application
// has learnt of the move or not.
TEST(ElementPrivacyTracker, PlacesElementsWhereTheirWindowIsNotWhereABusyApplicationBelievesItIs) {
    for (const bool learnt : {true, false}) {
        SCOPED_TRACE(learnt ? "the application knows where its window is" : "the application lags behind");
        Desktop d;
        auto tracker = d.tracker();
        tracker->toggle(*tracker->candidate({250, 210}, false));
        ASSERT_TRUE(Desktop::settled(*tracker, screen));
        d.ax->change([&] {
            d.ax->desktop.front().rect = {160, 140, 800, 600};
            d.ax->desktop.front().bounds = {160, 120, 800, 620};
            if (learnt) {
                d.window->frame = DesktopRect{160, 140, 800, 600};
                d.scroll->frame = DesktopRect{160, 190, 800, 500};
                d.field->frame = DesktopRect{260, 240, 200, 40};
            }
        });
        d.now = d.now + 0.6;  // no frame grabbed before the move is still being blurred
        std::optional<Rect> placed;
        for (int i = 0; i < hangPolls; ++i) {
            const auto answer = tracker->regions(screen, std::nullopt, std::nullopt);
            if (answer && answer->size() == 1) {
                const PrivacyRegion& r = answer->front();
                placed = Rect{r.x * 1000, r.y * 1000, r.width * 1000, r.height * 1000};
                if (std::abs(placed->width - 200) < 1e-6) break;  // a new walk's answer, not the old one stretched
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(placed);
        EXPECT_NEAR(placed->x, 260, 1e-6);
        EXPECT_NEAR(placed->y, 240, 1e-6);
        EXPECT_NEAR(placed->width, 200, 1e-6);
        EXPECT_NEAR(placed->height, 40, 1e-6);
    }
}

// An application that asks the display server where its window is at every question (GTK does)
// answers each question with the window where it is at that moment. A window that moves between
// the question about the element and the one about the window, once or at every question, never
// leaves the element beside its region.
TEST(ElementPrivacyTracker, AWindowMovingWhileItsElementIsAskedForLeavesNoPartOfItOutside) {
    for (const int moves : {1, 1000}) {
        SCOPED_TRACE(moves == 1 ? "moved once" : "moving at every question");
        Desktop d;
        auto tracker = d.tracker();
        tracker->toggle(*tracker->candidate({250, 210}, false));
        ASSERT_TRUE(Desktop::settled(*tracker, screen));  // the field at (200, 200) 200x40
        double step = 0;  // how far the window went
        d.ax->change([&] {
            d.ax->onFrame = [&, left = moves](FakeNode* asked) mutable {
                if (asked != d.window || left == 0) return;
                --left;
                step += 14;
                d.ax->desktop.front().rect.x += 14;
                d.ax->desktop.front().bounds.x += 14;
                for (FakeNode* n : {d.window, d.scroll, d.field, d.other}) n->frame->x += 14;
            };
        });
        d.now = d.now + 0.6;  // the last answer is too old: the next one is a new walk's
        std::optional<std::vector<PrivacyRegion>> answer;
        for (int i = 0; i < hangPolls && !answer; ++i) {
            answer = tracker->regions(screen, std::nullopt, d.now.load());
            if (!answer) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->size(), 1u);
        double field = 0;
        d.ax->change([&] {
            field = d.field->frame->x;
            EXPECT_GT(step, 0);
        });
        const PrivacyRegion& r = answer->front();
        EXPECT_LE(r.x * 1000, field + 1e-6) << "the field's left part is outside its region";
        EXPECT_GE((r.x + r.width) * 1000, field + 200 - 1e-6) << "the field's right part is outside its region";
        EXPECT_NEAR(r.y * 1000, 200, 1e-6);
        d.ax->change([&] { d.ax->onFrame = nullptr; });
    }
}

// The same application's window moving while the cover check searches under the element's centre
// (here: jumping 300 pixels, there and back, at every other question about the field): what the
// search finds there is never taken for something over the element, however long it goes on.
TEST(ElementPrivacyTracker, AWindowMovingDuringTheCoverCheckIsNotTakenForACover) {
    Desktop d;
    auto tracker = d.tracker();
    tracker->toggle(*tracker->candidate({250, 210}, false));
    ASSERT_TRUE(Desktop::settled(*tracker, screen));
    d.ax->change([&] {
        d.ax->onFrame = [&, asked = 0, away = false](FakeNode* node) mutable {
            if (node != d.field || ++asked % 2 != 0) return;
            const double by = away ? -300 : 300;
            away = !away;
            d.ax->desktop.front().rect.x += by;
            d.ax->desktop.front().bounds.x += by;
            for (FakeNode* n : {d.window, d.scroll, d.field, d.other}) n->frame->x += by;
        };
    });
    int answered = 0;
    for (int step = 0; step < 30; ++step) {  // 3 s of walks
        d.now = d.now + 0.1;
        int calls = 0;
        d.ax->change([&] { calls = d.ax->calls; });
        tracker->regions(screen, std::nullopt, std::nullopt);  // starts a walk
        for (int i = 0; i < 400; ++i) {
            bool walked = false;
            d.ax->change([&] { walked = d.ax->calls > calls; });
            if (walked && tracker->regions(screen, std::nullopt, std::nullopt)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const auto answer = tracker->regions(screen, std::nullopt, std::nullopt);
        if (!answer) continue;  // no word yet: the frame waits
        ++answered;
        EXPECT_EQ(answer->size(), 1u) << "the field went unblurred after " << step * 0.1 << " s";
    }
    EXPECT_GT(answered, 15);
    d.ax->change([&] { d.ax->onFrame = nullptr; });
}

// What a walk resolved is kept: an element it had no time left for is blurred where it was last
// seen, and the next walk reads that one first. An element that did not answer moves with its
// window. A cover check that ran out of budget blurs the element.
TEST(ElementPrivacyTracker, KeepsWhatAWalkResolvedAndBlursTheRestWhereLastSeen) {
    const auto placeOf = [](const std::vector<PrivacyRegion>& answer, const std::string& id) -> std::optional<Rect> {
        for (const PrivacyRegion& r : answer)
            if (r.id == id) return Rect{r.x * 1000, r.y * 1000, r.width * 1000, r.height * 1000};
        return std::nullopt;
    };
    const auto near = [](const std::optional<Rect>& a, const Rect& b) {
        return a && std::abs(a->x - b.x) < 1e-6 && std::abs(a->y - b.y) < 1e-6 && std::abs(a->width - b.width) < 1e-6 &&
               std::abs(a->height - b.height) < 1e-6;
    };
    {
        SCOPED_TRACE("a walk out of time");
        Desktop d;
        auto tracker = d.tracker();
        tracker->toggle(*tracker->candidate({250, 210}, false));
        tracker->toggle(*tracker->candidate({550, 410}, false));
        ASSERT_EQ(Desktop::settled(*tracker, screen)->size(), 2u);
        bool slow = false;
        d.ax->change([&] {
            d.field->frame = DesktopRect{220, 230, 200, 40};
            d.other->frame = DesktopRect{520, 430, 100, 30};
            d.ax->onCall = [&] {
                if (std::exchange(slow, false)) d.now = d.now + 0.25;  // the first element takes the walk's time
            };
            slow = true;
        });
        const auto walk = [&](const Rect& field, const Rect& other) {
            d.ax->change([&] { slow = true; });
            d.now = d.now + 0.1;
            std::optional<std::vector<PrivacyRegion>> answer;
            for (int i = 0; i < hangPolls; ++i) {
                answer = tracker->regions(screen, std::nullopt, std::nullopt);
                if (answer && near(placeOf(*answer, "anchor1-0"), field) && near(placeOf(*answer, "anchor2-0"), other))
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ASSERT_TRUE(answer);
            EXPECT_TRUE(near(placeOf(*answer, "anchor1-0"), field));
            EXPECT_TRUE(near(placeOf(*answer, "anchor2-0"), other));
        };
        walk({220, 230, 200, 40}, {500, 400, 100, 30});  // the second still where it was
        walk({220, 230, 200, 40}, {520, 430, 100, 30});  // read first this time
    }
    {
        SCOPED_TRACE("an element that does not answer, its window moved");
        Desktop d;
        auto tracker = d.tracker();
        tracker->toggle(*tracker->candidate({250, 210}, false));
        ASSERT_EQ(Desktop::settled(*tracker, screen)->size(), 1u);
        d.ax->change([&] {
            d.ax->silent = true;
            d.ax->desktop = {{.id = 11, .pid = 100, .rect = {150, 130, 800, 600}, .bounds = {150, 110, 800, 620}}};
        });
        d.now = d.now + 0.6;  // no frame grabbed before the move is still being blurred
        std::optional<std::vector<PrivacyRegion>> answer;
        for (int i = 0; i < hangPolls && !near(answer ? placeOf(*answer, "anchor1-0") : std::nullopt, {250, 230, 200, 40}); ++i) {
            answer = tracker->regions(screen, std::nullopt, std::nullopt);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_TRUE(answer);
        EXPECT_TRUE(near(placeOf(*answer, "anchor1-0"), {250, 230, 200, 40}));
    }
    {
        SCOPED_TRACE("a cover check out of budget");
        Desktop d;
        auto tracker = d.tracker();
        tracker->toggle(*tracker->candidate({250, 210}, false));
        // A grid over the field, searched first, with more nodes than a cover check visits.
        FakeNode* grid = d.ax->add({.label = "grid"}, d.scroll);
        for (int i = 0; i < 700; ++i) d.ax->add({.label = "cell"}, grid);
        const auto answer = Desktop::settled(*tracker, screen);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(near(placeOf(*answer, "anchor1-0"), {200, 200, 200, 40}));
    }
}

// What is out of view is not blurred, once it has been out of view for a while: a busy
// application's word that its element went out of view is taken only after that.
TEST(ElementPrivacyTracker, BlursOnlyWhatIsVisible) {
    constexpr double longAfter = ElementPrivacyTracker::lastSeenLifetime + 0.1;
    struct Case {
        const char* name;
        std::function<void(Desktop&)> scene;
        CaptureDesktopRect capture;
        std::vector<Rect> pieces;  // in desktop pixels
        double after = longAfter;  // seconds from the pick to the walk
    };
    const Case cases[] = {
        {"half covered by another application",
         [](Desktop& d) {
             d.ax->desktop.insert(d.ax->desktop.begin(), {.id = 21, .pid = 200, .rect = {300, 150, 300, 300},
                                                          .bounds = {300, 150, 300, 300}});
         },
         screen, {{200, 200, 100, 40}}},
        {"scrolled half out of its view", [](Desktop& d) { d.field->frame = DesktopRect{200, 130, 200, 40}; }, screen,
         {{200, 150, 200, 20}}},
        {"hidden", [](Desktop& d) { d.field->hidden = true; }, screen, {}},
        {"hidden a moment ago", [](Desktop& d) { d.field->hidden = true; }, screen, {{200, 200, 200, 40}}, 0.5},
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
        d.ax->change([&] { c.scene(d); });
        d.now = d.now + c.after;
        const auto answer = Desktop::settled(*tracker, c.capture);
        ASSERT_TRUE(answer);
        std::vector<Rect> pieces;
        for (const PrivacyRegion& r : *answer) {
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

    d.ax->change([&] { page->url = "https://news.example/"; });
    d.now = d.now + ElementPrivacyTracker::lastSeenLifetime + 0.1;  // out of view for a while
    tracker->regions(screen, std::nullopt, std::nullopt);  // starts a new walk
    std::optional<std::vector<PrivacyRegion>> answer;
    for (int i = 0; i < hangPolls && !(answer && answer->empty()); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        answer = tracker->regions(screen, std::nullopt, std::nullopt);
    }
    EXPECT_EQ(answer, std::vector<PrivacyRegion>{});
}

TEST(ElementPrivacyTracker, WindowCaptureIsRelativeToTheWindowAndSkipsOtherWindows) {
    Desktop d;
    auto tracker = d.tracker();
    tracker->toggle(*tracker->candidate({250, 210}, false));
    const CaptureTarget thisWindow{CaptureWindowTarget{11, "org.example.Editor", {}}};
    const CaptureTarget anotherWindow{CaptureWindowTarget{12, "org.example.Editor", {}}};
    d.ax->change([&] { d.ax->desktop.push_back({.id = 12, .pid = 100, .rect = {0, 0, 50, 50}, .bounds = {0, 0, 50, 50}}); });

    const auto answer = Desktop::settled(*tracker, screen, thisWindow);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 1u);
    EXPECT_DOUBLE_EQ(answer->front().x, 100.0 / 800);
    EXPECT_DOUBLE_EQ(answer->front().y, 100.0 / 600);
    EXPECT_EQ(Desktop::settled(*tracker, screen, anotherWindow), std::vector<PrivacyRegion>{});
}

}  // namespace
}  // namespace brivel
