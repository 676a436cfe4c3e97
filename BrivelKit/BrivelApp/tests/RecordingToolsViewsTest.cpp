// The drawing tools as drawn (offscreen): the overlay turns the pointer and keys into marks where
// they were drawn, the toolbar and the tools menu follow the controller and work by keyboard.

#include "BrivelApp/PrivacyDrawing/RecordingToolsController.h"
#include "BrivelApp/PrivacyDrawing/RecordingToolsMenuModel.h"
#include "BrivelApp/PrivacyDrawing/RecordingToolsOverlayView.h"

#include "BrivelApp/AppCore/BrivelL10n.h"
#include "BrivelApp/InterfaceKit/PanelLink.h"
#include "QmlFixture.h"
#include "RecordingControlFakes.h"

#include <QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace brivel {
namespace {

using test::colorNear;

class RecordingToolsViews : public test::QmlFixture {
protected:
    QQuickItem* show(const QString& component, const char* property, QObject* model, QSize size = QSize(640, 480),
                     const QString& extra = {}) {
        load(QStringLiteral("Item { property var model: null\n"
                            "  Loader { active: parent.model !== null; sourceComponent: %1 { objectName: \"shown\"; %2: model; %3 } } }")
                 .arg(component, QLatin1String(property), extra),
             size);
        if (!root) return nullptr;
        root->setProperty("model", QVariant::fromValue(model));
        settle();
        return find("shown");
    }
    // An overlay window of 600 by 400, shown and painted.
    void showOverlay(RecordingToolsOverlayView& overlay) {
        overlay.resize(600, 400);
        overlay.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
        settle();
    }
    // What the overlay's window shows, transparent where it paints nothing.
    QImage shownPicture(RecordingToolsOverlayView& overlay) {
        return overlay.screen()->grabWindow(overlay.winId()).toImage().convertToFormat(QImage::Format_ARGB32);
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window.get(), k, modifiers);
        settle();
    }

    std::shared_ptr<testing::FakeKeyGrabber::State> keys = std::make_shared<testing::FakeKeyGrabber::State>();
    RecordingToolsController tools{std::make_unique<RecordingToolsHotKey>(std::make_unique<testing::FakeKeyGrabber>(keys))};
};

TEST_F(RecordingToolsViews, OverlayDrawsWhereThePointerWentAndTakesToolKeys) {
    // The overlay's display starts at (1000, 200) on the desktop.
    RecordingToolsOverlayView overlay(tools, {1000, 200}, 1);
    ASSERT_NO_FATAL_FAILURE(showOverlay(overlay));
    tools.activate(RecordingTool::rectangle);
    QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(&overlay, QPoint(200, 150));
    QTest::mouseMove(&overlay, QPoint(300, 200));
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(300, 200));
    settle();
    ASSERT_EQ(tools.itemCount(), 1);
    const std::vector<RecordingToolsStore::Item> items = tools.store()->items();  // a copy: keep it
    const auto* stroke = std::get_if<RecordingToolsStore::Stroke>(&items[0]);
    ASSERT_TRUE(stroke);
    EXPECT_EQ(stroke->points, (std::vector<Point>{{1100, 300}, {1300, 400}})) << "desktop pixels";
    // The rectangle's left edge is drawn in the ink at x 100, and nothing in its middle.
    overlay.update();  // the overlay windows ask for this on every change
    settle();
    const QImage shown = shownPicture(overlay);
    EXPECT_TRUE(colorNear(shown.pixelColor(100, 150), QColor(0xF4, 0x3F, 0x5E), 40));
    EXPECT_EQ(shown.pixelColor(200, 150), shown.pixelColor(500, 350));
    // Where the window is cut to without a compositing manager: the marks, not the rest.
    const QRegion shape = overlay.marksShape(QRect(0, 0, 600, 400));
    EXPECT_TRUE(shape.contains(QPoint(100, 150)));
    EXPECT_FALSE(shape.contains(QPoint(200, 150)));
    EXPECT_EQ(overlay.marksShape(QRect(90, 90, 30, 30)), shape.intersected(QRect(90, 90, 30, 30)));

    struct Case { const char* name; Qt::Key key; Qt::KeyboardModifiers modifiers; std::optional<RecordingTool> tool; int items; };
    const Case cases[] = {
        {"Z alone does nothing", Qt::Key_Z, Qt::NoModifier, RecordingTool::rectangle, 1},
        {"P with Ctrl does nothing", Qt::Key_P, Qt::ControlModifier, RecordingTool::rectangle, 1},
        {"H takes the marker", Qt::Key_H, Qt::NoModifier, RecordingTool::marker, 1},
        {"B takes the blur tool", Qt::Key_B, Qt::NoModifier, RecordingTool::blurArea, 1},
        {"Ctrl+Z undoes the newest mark", Qt::Key_Z, Qt::ControlModifier, RecordingTool::blurArea, 0},
        {"Return ends the tool", Qt::Key_Return, Qt::NoModifier, std::nullopt, 0},
        {"L takes the laser", Qt::Key_L, Qt::NoModifier, RecordingTool::laser, 0},
        {"Enter ends the tool", Qt::Key_Enter, Qt::KeypadModifier, std::nullopt, 0},
        {"A takes the arrow", Qt::Key_A, Qt::NoModifier, RecordingTool::arrow, 0},
        {"Escape ends the tool", Qt::Key_Escape, Qt::NoModifier, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::keyClick(&overlay, c.key, c.modifiers);
        settle();
        EXPECT_EQ(tools.activeTool(), c.tool);
        EXPECT_EQ(tools.itemCount(), c.items);
    }

    // With a Russian layout the R key gives "К": its place on the keyboard still picks the rectangle.
    QKeyEvent cyrillic(QEvent::KeyPress, 0x41a, Qt::NoModifier, 27, 0, 0, QStringLiteral("к"));
    QCoreApplication::sendEvent(&overlay, &cyrillic);
    EXPECT_EQ(tools.activeTool(), RecordingTool::rectangle);
}

TEST_F(RecordingToolsViews, OverlayShowsTheBlurAreaBeingDraggedLighterThanFinishedOnes) {
    RecordingToolsOverlayView overlay(tools, {0, 0}, 1);
    ASSERT_NO_FATAL_FAILURE(showOverlay(overlay));
    tools.activate(RecordingTool::blurArea);
    tools.strokeBegan({50, 50});
    tools.store()->extend({250, 250});
    tools.strokeEnded();
    tools.strokeBegan({300, 50});
    tools.store()->extend({500, 250});
    overlay.update();  // the overlay windows ask for this on every change
    settle();
    const QImage shown = shownPicture(overlay);
    const QColor finished = shown.pixelColor(150, 150);
    const QColor pending = shown.pixelColor(400, 150);
    const QColor bare = shown.pixelColor(150, 350);
    EXPECT_NE(finished, bare);
    EXPECT_NE(pending, bare);
    EXPECT_NE(finished, pending);
    // How light each shows over a black desktop.
    const auto onBlack = [](const QColor& c) { return c.lightnessF() * c.alphaF(); };
    EXPECT_LT(std::abs(onBlack(pending) - onBlack(bare)), std::abs(onBlack(finished) - onBlack(bare)));
}

TEST_F(RecordingToolsViews, ToolbarFollowsTheControllerAndWorksByKeyboard) {
    QQuickItem* bar = show(QStringLiteral("RecordingToolbarView"), "controller", &tools, QSize(900, 200));
    ASSERT_TRUE(bar);
    QQuickItem* done = find("toolbarDone");
    QQuickItem* stop = find("toolbarStop");
    EXPECT_FALSE(done->isEnabled());
    EXPECT_EQ(done->opacity(), 0);
    const QPointF stopWithoutTool = stop->mapToScene({0, 0});
    EXPECT_FALSE(find("toolbarUndo")->isEnabled());
    EXPECT_FALSE(find("toolbarClear")->isEnabled());
    EXPECT_EQ(accessible(find("toolbarTool_0"), "name"), BrivelL10n::tr(QStringLiteral("tools.pen")));

    // The window's link: the bar says which capsules it draws (the window is cut to them), and
    // the keyboard goes to its first control when asked.
    PanelLink link;
    bar->setProperty("link", QVariant::fromValue(&link));
    const QList<QRectF> drawn = link.drawnRects();
    ASSERT_EQ(drawn.size(), 1) << "only the bar, without a notice";
    EXPECT_EQ(drawn.front().y(), 8);
    EXPECT_EQ(drawn.front().height(), 44);
    EXPECT_GT(drawn.front().width(), 100);
    link.focusFirstControl();
    EXPECT_EQ(bar->window()->activeFocusItem(), find("toolbarTool_0"));
    // Tab reaches the tools; Space turns one on, which brings the Done button.
    key(Qt::Key_Tab);
    key(Qt::Key_Space);
    EXPECT_EQ(tools.activeTool(), RecordingTool::marker);
    settle(50);
    EXPECT_TRUE(done->isEnabled());
    EXPECT_EQ(done->opacity(), 1);
    // Done comes and goes in a place of its own: Stop stays where the pointer left it.
    EXPECT_EQ(stop->mapToScene({0, 0}), stopWithoutTool);
    key(Qt::Key_Return);  // the active tool's button ends it
    EXPECT_EQ(tools.activeTool(), std::nullopt);
    settle(50);
    EXPECT_EQ(stop->mapToScene({0, 0}), stopWithoutTool);

    // The blur tool dims the colours, which still take a click.
    tools.activate(RecordingTool::blurArea);
    settle();
    QQuickItem* yellow = find("toolbarColor_#FACC15");
    EXPECT_DOUBLE_EQ(yellow->parentItem()->opacity(), 0.35);
    click(yellow);
    EXPECT_EQ(tools.colorHex(), QStringLiteral("#FACC15"));

    tools.strokeBegan({10, 10});
    tools.store()->extend({100, 100});
    tools.strokeEnded();
    settle();
    EXPECT_TRUE(find("toolbarUndo")->isEnabled());
    const qreal height = bar->implicitHeight();
    tools.showNotice(QStringLiteral("There is no element to blur here."));
    settle(50);
    EXPECT_TRUE(find("toolbarNotice")->isVisible());
    EXPECT_GT(bar->implicitHeight(), height + 20);
    int stops = 0;
    QObject::connect(&tools, &RecordingToolsController::stopRequested, [&] { ++stops; });
    click(find("toolbarStop"));
    EXPECT_EQ(stops, 1);
}

TEST_F(RecordingToolsViews, MenuRowsHaveTheirHeightsAndTheKeyboardChoosesAndCloses) {
    RecordingToolsMenuModel menu(tools);
    std::vector<RecordingTool> chosen;
    int dismissed = 0;
    QObject::connect(&menu, &RecordingToolsMenuModel::toolSelected, [&](RecordingTool t) { chosen.push_back(t); });
    QObject::connect(&menu, &RecordingToolsMenuModel::dismissRequested, [&] { ++dismissed; });
    menu.open(0);
    QQuickItem* card = show(QStringLiteral("RecordingToolsMenuView"), "menu", &menu, QSize(400, 700));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->width(), 288);
    EXPECT_GE(find("toolsMenuRow_5")->height(), 40);  // the blur row has a subtitle
    EXPECT_GE(find("toolsMenuRow_4")->height(), 40);  // so has the laser
    EXPECT_GE(find("toolsMenuRow_0")->height(), 32);
    EXPECT_LT(find("toolsMenuRow_0")->height(), 40);
    EXPECT_FALSE(find("toolsMenuUndo")->isVisible());

    PanelLink link;
    card->setProperty("link", QVariant::fromValue(&link));
    link.focusFirstControl();
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    EXPECT_EQ(chosen, std::vector<RecordingTool>{RecordingTool::marker});
    key(Qt::Key_Escape);
    EXPECT_EQ(dismissed, 1);

    menu.open(2);
    settle(50);
    EXPECT_TRUE(find("toolsMenuUndo")->isVisible());
    EXPECT_EQ(card->width(), 288) << "a long note wraps instead of widening the card";
}

}  // namespace
}  // namespace brivel
