// The drawing tools' controller over fake windows and a fake clock: when overlays and the toolbar
// exist, what the pointer does with each tool, the blur tool's clicks, lasers, notices, element
// probes, display changes and the tools menu's rows.

#include "BrivelApp/PrivacyDrawing/RecordingToolsController.h"
#include "BrivelApp/PrivacyDrawing/RecordingToolsMenuModel.h"
#include "BrivelApp/AppCore/BrivelL10n.h"

#include "EventLoopWait.h"
#include "RecordingControlFakes.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace brivel {
namespace {

using testing::FakeElementPicker;
using testing::FakeKeyGrabber;

// This fake window layer only records each call into a shared State. Tests keep their own pointer
// to that State after the controller takes ownership of the fake.
struct FakeToolsWindows final : RecordingToolsWindows {
    struct State {
        // There are two displays: 1920x1080 at the origin and 1280x1024 to its right. Only the
        // second is flagged true, and the tests treat it as the main display: its overlay gets the
        // keyboard and the toolbar is placed on it.
        std::vector<Screen> screens{{{0, 0, 1920, 1080}, false}, {{1920, 0, 1280, 1024}, true}};
        // This is the main display's free area, starting 30 below its top. The toolbar's position
        // is worked out from it.
        std::optional<Rect> visible = Rect{1920, 30, 1280, 994};
        std::function<void()> screensChanged;
        std::vector<Screen> overlays;
        // Each overlay gets the next number, starting at 100. The first opening reports 100 and
        // 101, and a rebuild after a display change reports 102, so numbers are not reused.
        std::uint32_t nextNumber = 100;
        bool takesInput = false;
        std::optional<std::size_t> focused;
        int fullRedraws = 0;
        std::vector<Rect> partialRedraws;
        Size toolbarSize{400, 60};
        std::optional<Rect> toolbar;
        bool toolbarMade = false;
    };
    explicit FakeToolsWindows(std::shared_ptr<State> s) : s(std::move(s)) {}

    std::vector<Screen> screens() const override { return s->screens; }
    std::optional<Rect> mainVisibleFrame() const override { return s->visible; }
    void setScreensChangedHandler(std::function<void()> handler) override { s->screensChanged = std::move(handler); }
    std::uint32_t openOverlay(const Screen& screen, bool takesInput, RecordingToolsController&) override {
        s->overlays.push_back(screen);
        s->takesInput = takesInput;
        return s->nextNumber++;
    }
    void closeOverlays() override {
        s->overlays.clear();
        s->focused.reset();
    }
    void setOverlaysTakeInput(bool takesInput) override { s->takesInput = takesInput; }
    void focusOverlay(std::size_t index) override { s->focused = index; }
    // A given area is recorded as a partial redraw. nullopt counts as a full redraw, and the laser
    // test counts those.
    void redrawOverlays(std::optional<Rect> area) override {
        if (area)
            s->partialRedraws.push_back(*area);
        else
            ++s->fullRedraws;
    }
    // The stored toolbarSize is returned as the toolbar's size, so a test can change it to make
    // the bar taller.
    Size prepareToolbar(RecordingToolsController&) override {
        s->toolbarMade = true;
        return s->toolbarSize;
    }
    void showToolbar(const Rect& frame) override { s->toolbar = frame; }
    void hideToolbar() override { s->toolbar.reset(); }
    // Clearing toolbarMade here lets the end-of-session test check that the toolbar was destroyed,
    // not just hidden.
    void destroyToolbar() override {
        s->toolbar.reset();
        s->toolbarMade = false;
    }
    void focusToolbar() override {}
    std::optional<Rect> visibleToolbarFrame() const override { return s->toolbar; }

    std::shared_ptr<State> s;
};

// The controller owns a hot key registry over a fake key grabber, shares a fake element picker,
// and reads its clock from `now`. Time therefore moves only when a test changes that field. SetUp
// hands over the fake windows and begins a session before each test.
class RecordingToolsControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        tools.setWindows(std::make_unique<FakeToolsWindows>(windows));
        tools.beginSession();
    }

    // Performs one whole drag. The controller sees the start and the end, while the single move is
    // added straight to the store's active stroke.
    void drag(Point from, Point to) {
        tools.strokeBegan(from);
        tools.store()->extend(to);
        tools.strokeEnded();
    }
    // Returns true while the Escape chord is among the keys the fake grabber holds.
    bool escapeGrabbed() const {
        return std::count(keys->grabbed.begin(), keys->grabbed.end(), RecordingToolsController::escapeChord) > 0;
    }

    double now = 100;
    std::shared_ptr<FakeKeyGrabber::State> keys = std::make_shared<FakeKeyGrabber::State>();
    std::shared_ptr<FakeToolsWindows::State> windows = std::make_shared<FakeToolsWindows::State>();
    std::shared_ptr<FakeElementPicker> picker = std::make_shared<FakeElementPicker>();
    // Members are initialised in declaration order. keys, windows and picker are declared above
    // tools, so they already exist when its initialiser uses them.
    RecordingToolsController tools{std::make_unique<RecordingToolsHotKey>(std::make_unique<FakeKeyGrabber>(keys)),
                                   picker, [this] { return now; }};
    // Each entry is one report of the overlay numbers the picker should look through. This
    // reference is declared after picker because it points into picker's list.
    std::vector<std::set<std::uint32_t>>& reported = picker->ignored;  // the windows the picker looks through
};

TEST_F(RecordingToolsControllerTest, ATakesOverlaysOnEveryDisplayWhileAToolIsOnAndKeepsThemForMarks) {
    EXPECT_TRUE(windows->overlays.empty());
    EXPECT_FALSE(windows->toolbar) << "nothing to show before a tool or a mark";

    tools.activate(RecordingTool::pen);
    // There is one overlay per display, in the same order as screens(), and all of them take input
    // while the pen is on.
    EXPECT_EQ(windows->overlays, windows->screens);
    EXPECT_TRUE(windows->takesInput);
    EXPECT_EQ(windows->focused, 1u) << "the overlay of the main display takes the keyboard";
    EXPECT_TRUE(escapeGrabbed());
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], (std::set<std::uint32_t>{100, 101}));
    ASSERT_TRUE(windows->toolbar);
    // Top centre of the main display's free area, 12 below its top.
    EXPECT_EQ(*windows->toolbar, (Rect{1920 + 640 - 200, 42, 400, 60}));

    // Turning the tool off in the middle of a drag keeps the pen stroke; the overlays stay for it
    // and let the pointer pass.
    tools.strokeBegan({2000, 500});
    tools.store()->extend({2100, 520});
    // deactivate finishes the stroke that is still in progress, so the pen mark counts as an item.
    tools.deactivate();
    EXPECT_EQ(tools.itemCount(), 1);
    EXPECT_EQ(windows->overlays.size(), 2u);
    EXPECT_FALSE(windows->takesInput);
    EXPECT_FALSE(escapeGrabbed()) << "Escape goes back to the other programs";
    EXPECT_TRUE(windows->toolbar) << "marks keep the toolbar";

    // An arrow too short to count is dropped the same way, and Undo takes the pen stroke away:
    // nothing is left, so the overlays close and report no windows.
    tools.activate(RecordingTool::arrow);
    tools.strokeBegan({2000, 500});
    // This arrow moves only 3 by 3, from (2000,500) to (2003,503). That is too short to be kept,
    // so the count stays at the single pen stroke.
    tools.store()->extend({2003, 503});
    tools.deactivate();
    EXPECT_EQ(tools.itemCount(), 1);
    // Undo removes the last mark. With no tool on and nothing left to show, the overlays close,
    // the last report is an empty set, and the toolbar goes away.
    tools.undo();
    EXPECT_TRUE(windows->overlays.empty());
    EXPECT_EQ(reported.back(), std::set<std::uint32_t>{});
    EXPECT_FALSE(windows->toolbar);
}

// A key press is simulated by putting a chord in the fake's presses and dispatching it. The first
// tools chord, with no earlier tool, turns on the pen. After the laser has been used and ended
// with Escape, the same chord brings the laser back.
TEST_F(RecordingToolsControllerTest, ControlAltDBringsBackTheLastToolAndEscapeEndsIt) {
    const auto press = [&](KeyChord chord) {
        keys->presses = {chord};
        tools.hotKeyRegistry().dispatchPresses();
    };
    press(RecordingToolsController::toolsChord);
    EXPECT_EQ(tools.activeTool(), RecordingTool::pen);
    tools.activateTool(static_cast<int>(RecordingTool::laser));
    press(RecordingToolsController::escapeChord);
    EXPECT_EQ(tools.activeTool(), std::nullopt);
    press(RecordingToolsController::toolsChord);
    EXPECT_EQ(tools.activeTool(), RecordingTool::laser);
    // Toggling the tool that is already active ends it; it does not restart it.
    tools.toggleTool(static_cast<int>(RecordingTool::laser));  // the active tool's button ends it
    EXPECT_EQ(tools.activeTool(), std::nullopt);
    int stops = 0;
    QObject::connect(&tools, &RecordingToolsController::stopRequested, [&] { ++stops; });
    press(RecordingToolsController::stopChord);
    tools.stop();
    // The stop chord and a direct stop() each emit stopRequested once, which gives 2.
    EXPECT_EQ(stops, 2);
}

TEST_F(RecordingToolsControllerTest, BlurClicksRemoveTheNewestAreaUnderThemOrPickTheElement) {
    const std::vector<Point>& toggled = picker->toggled;
    tools.activate(RecordingTool::blurArea);
    // The two areas overlap: the first spans 100 to 300 across and 100 to 200 down, the second 150
    // to 400 across and 150 to 300 down.
    drag({100, 100}, {300, 200});
    drag({150, 150}, {400, 300});
    ASSERT_EQ(tools.blurAreaCount(), 2);

    struct Case { const char* name; Point from, to; int areasAfter; std::size_t toggles; };
    // The cases run in order, so each starts from the state the one before it left. A 10 by 4 drag
    // adds no area and asks the picker nothing. A click at (200,180) lies inside both areas and
    // removes only the newer one. A click at (800,800) hits no area, so the picker toggles the
    // element there.
    const Case cases[] = {
        {"a drag of 10 by 4 stores nothing and picks nothing", {600, 600}, {610, 604}, 2, 0},
        {"a click on both areas removes the newer one", {200, 180}, {201, 181}, 1, 0},
        {"a click where no area is picks the element there", {800, 800}, {800, 800}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drag(c.from, c.to);
        EXPECT_EQ(tools.blurAreaCount(), c.areasAfter);
        EXPECT_EQ(toggled.size(), c.toggles);
    }
    // Only the first area is left: 200 by 100 from (100,100).
    EXPECT_EQ(tools.store()->blurAreas(), (std::vector<Rect>{{100, 100, 200, 100}}));
    EXPECT_EQ(toggled.back(), (Point{800, 800}));
}

// Each drag here is a click at (800,800), and the picker answers it with the case's answer. A
// picked answer sets the count from its number. Not-found and limit answers leave the count as it
// was and show the notice for their key instead.
TEST_F(RecordingToolsControllerTest, APickedElementIsCountedAndAMissOrTheLimitIsSaidOnTheToolbar) {
    std::vector<int> announced;
    QObject::connect(&tools, &RecordingToolsController::pickedElementsChanged, [&](int n) { announced.push_back(n); });
    tools.activate(RecordingTool::blurArea);
    using Kind = ElementToggleAnswer::Kind;
    struct Case { const char* name; ElementToggleAnswer answer; int count; const char* notice; };
    const Case cases[] = {
        {"picked", {Kind::picked, 2}, 2, ""},
        {"nothing there", {Kind::notFound, 0}, 2, "tools.elementNotFound"},
        {"as many as can be hidden", {Kind::limitReached, 0}, 2, "privacy.elementLimit"},
        {"unpicked", {Kind::picked, 1}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        picker->toggleAnswer = c.answer;
        drag({800, 800}, {800, 800});
        EXPECT_EQ(tools.elementCount(), c.count);
        // An empty key means the case expects no notice at all. Any other key is expected to be
        // translated through BrivelL10n. showNotice({}) below clears the notice before the next
        // case.
        EXPECT_EQ(tools.notice(), *c.notice ? BrivelL10n::tr(QString::fromLatin1(c.notice)) : QString());
        tools.showNotice({});
    }
    // Only the two picked answers emitted pickedElementsChanged: the count went to 2 and then to
    // 1.
    EXPECT_EQ(announced, (std::vector<int>{2, 1}));

    // clear asks the picker to clear once, sets the count to 0, and emits that 0.
    tools.clear();
    EXPECT_EQ(picker->clears, 1);
    EXPECT_EQ(tools.elementCount(), 0);
    EXPECT_EQ(announced.back(), 0);

    // Without access to the accessibility bus nothing is picked: the tool goes off and the user is told how.
    picker->trusted = false;
    drag({800, 800}, {800, 800});
    // The click made while untrusted is not sent to the picker, so toggled keeps only the four
    // from the cases. The user is alerted once and the tool is turned off.
    EXPECT_EQ(picker->toggled.size(), 4u);
    EXPECT_EQ(picker->accessAlerts, 1);
    EXPECT_EQ(tools.activeTool(), std::nullopt);
}

TEST_F(RecordingToolsControllerTest, ADragRedrawsAroundTheStrokeOnly) {
    tools.activate(RecordingTool::pen);
    windows->partialRedraws.clear();
    tools.strokeBegan({500, 400});
    ASSERT_EQ(windows->partialRedraws.size(), 1u);
    // Worked example: the square is centred on the first point (500,400). It reaches 48 to each
    // side, so it starts at 452,352 and is 96 wide and 96 high.
    EXPECT_EQ(windows->partialRedraws[0], (Rect{452, 352, 96, 96}));
}

// The laser finishes at time 100. At 101 it is still fading: the tick redraws everything and the
// overlays stay. At 101.5 the tick stops the timer, and with no tool on and no marks the overlays
// close.
TEST_F(RecordingToolsControllerTest, LasersKeepTheOverlaysUntilTheyHaveFadedAndTheEndOfATakeStopsEverything) {
    tools.activate(RecordingTool::laser);
    drag({10, 10}, {200, 200});
    tools.deactivate();
    EXPECT_TRUE(tools.isLaserTimerRunning());
    EXPECT_EQ(tools.itemCount(), 0) << "lasers are not marks to undo";
    now += 1.0;
    const int redraws = windows->fullRedraws;
    tools.laserTick();
    EXPECT_EQ(windows->fullRedraws, redraws + 1) << "a fading laser is redrawn at every tick";
    EXPECT_FALSE(windows->overlays.empty());
    now += 0.5;
    tools.laserTick();
    EXPECT_FALSE(tools.isLaserTimerRunning());
    EXPECT_TRUE(windows->overlays.empty());

    // A take that ends while a laser fades and elements are picked leaves nothing behind.
    tools.activate(RecordingTool::laser);
    drag({10, 10}, {200, 200});
    tools.activate(RecordingTool::blurArea);
    drag({100, 100}, {300, 200});
    tools.setElementCount(3);
    // Ending the take clears the marks, blur areas, picked elements, key grabs, laser timer,
    // overlays and toolbar. lastTool still remembers the blur tool.
    tools.endSession();
    EXPECT_FALSE(tools.isLaserTimerRunning());
    EXPECT_TRUE(windows->overlays.empty());
    EXPECT_FALSE(windows->toolbarMade);
    EXPECT_EQ(tools.itemCount() + tools.blurAreaCount() + tools.elementCount(), 0);
    EXPECT_TRUE(keys->grabbed.empty());
    EXPECT_EQ(tools.activeTool(), std::nullopt);
    EXPECT_EQ(tools.lastTool(), RecordingTool::blurArea);
}

// The notice lasts 300 ms and runs on a real timer. The second notice arrives after about 150 ms
// and gets its own 300 ms. At 380 ms the first notice's time has passed but the second is still
// shown. The second then clears within 2 s, and the toolbar hides with it.
TEST_F(RecordingToolsControllerTest, ANoticeShowsTheToolbarForItsOwnFullTime) {
    tools.setNoticeDuration(300);
    tools.showNotice(QStringLiteral("first"));
    ASSERT_TRUE(windows->toolbar) << "a notice alone shows the toolbar";
    QElapsedTimer clock;
    clock.start();
    waitFor([&] { return clock.elapsed() >= 150; }, 1000);
    windows->toolbarSize = {400, 96};  // the capsule under the bar makes it taller
    tools.showNotice(QStringLiteral("second"));
    // When the size changes from 400 by 60 to 400 by 96, x stays 2360 and y stays 42, so the bar
    // grows downward.
    EXPECT_EQ(*windows->toolbar, (Rect{1920 + 640 - 200, 42, 400, 96})) << "the toolbar keeps its top centre";
    waitFor([&] { return clock.elapsed() >= 380; }, 1000);
    EXPECT_EQ(tools.notice(), QStringLiteral("second")) << "the first notice's time does not end the second";
    EXPECT_TRUE(waitFor([&] { return tools.notice().isEmpty(); }, 2000));
    EXPECT_FALSE(windows->toolbar);
}

TEST_F(RecordingToolsControllerTest, ElementProbesRunOneAtATimeAndTheNewestPointWaits) {
    const std::vector<Point>& asked = picker->probed;
    tools.pointerMoved({1, 1});
    EXPECT_TRUE(asked.empty()) << "only the blur tool probes";
    tools.activate(RecordingTool::blurArea);
    // Only one probe runs at a time. (10,5) is asked at once. (20,5) and then (30,5) wait, and
    // each newer point replaces the waiting one, so (20,5) is never asked.
    for (double x : {10.0, 20.0, 30.0}) tools.pointerMoved({x, 5});
    ASSERT_EQ(asked, (std::vector<Point>{{10, 5}}));
    const Rect field{100, 100, 200, 30};
    picker->answerProbe(field);
    EXPECT_EQ(tools.hoverRect(), field);
    EXPECT_EQ(asked, (std::vector<Point>{{10, 5}, {30, 5}}));
    // Answering the second probe with nothing clears the hover rectangle. With no point waiting,
    // probing stops.
    picker->answerProbe(std::nullopt);
    EXPECT_EQ(tools.hoverRect(), std::nullopt);
    EXPECT_FALSE(tools.isProbing());
}

TEST_F(RecordingToolsControllerTest, ADisplayChangeRebuildsTheOverlaysForTheDisplaysLeft) {
    tools.activate(RecordingTool::rectangle);
    ASSERT_TRUE(windows->screensChanged);
    // The remaining single display is now flagged as the main one.
    windows->screens = {{{0, 0, 1920, 1080}, true}};
    windows->screensChanged();
    EXPECT_EQ(windows->overlays, windows->screens);
    // The rebuilt overlay is number 102, and it is now the only window reported to the picker.
    EXPECT_EQ(reported.back(), std::set<std::uint32_t>{102});
    EXPECT_EQ(windows->focused, 0u);
}

// open() takes the number of picked elements at the moment the menu opens. The blur row's trailing
// text shows the shortcut "B" while nothing is hidden. Otherwise it shows the number hidden: 2
// areas plus 3 elements gives "5". After a clear the 2 areas are gone but the 3 counted at opening
// remain, which gives "3".
TEST_F(RecordingToolsControllerTest, MenuRowsCountHiddenThingsAndOfferUndoOnlyWhenThereIsSomethingToUndo) {
    RecordingToolsMenuModel menu(tools);
    std::vector<RecordingTool> chosen;
    QObject::connect(&menu, &RecordingToolsMenuModel::toolSelected, [&](RecordingTool t) { chosen.push_back(t); });
    const auto blurTrailing = [&] { return menu.rows().front().trailing; };

    menu.open(0);
    EXPECT_EQ(blurTrailing(), QStringLiteral("B"));
    EXPECT_FALSE(menu.showsFooter());
    const std::vector<RecordingToolsMenuModel::Row> rows = menu.rows();
    // There are six rows: blur first, pen second with "P", and the laser last with its hint key.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[5].tool, RecordingTool::laser);
    EXPECT_EQ(rows[5].subtitleKey, QStringLiteral("tools.laser.hint"));
    EXPECT_EQ(rows[1].trailing, QStringLiteral("P"));

    tools.activate(RecordingTool::blurArea);
    drag({0, 0}, {50, 50});
    drag({100, 100}, {150, 150});
    tools.setElementCount(3);
    menu.open(3);
    EXPECT_EQ(blurTrailing(), QStringLiteral("5"));
    EXPECT_TRUE(menu.rows().front().selected);

    // Clear with the menu open: the count of elements at opening stays with the menu.
    menu.clear();
    EXPECT_EQ(tools.blurAreaCount(), 0);
    EXPECT_EQ(blurTrailing(), QStringLiteral("3"));
    EXPECT_TRUE(menu.showsFooter());
    // select takes the tool as its integer value and emits toolSelected with the tool.
    menu.select(static_cast<int>(RecordingTool::marker));
    EXPECT_EQ(chosen, std::vector<RecordingTool>{RecordingTool::marker});
}

}  // namespace
}  // namespace brivel
