// The page container and the section card.
#include "BrivelApp/InterfaceKit/Theme.h"
#include "QmlFixture.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace brivel {
namespace {

using test::colorNear;
class Containers : public test::QmlFixture {
protected:
    // Whether the page shows its scroll bar: only a page taller than its room scrolls.
    bool showsScrollBar() const {
        for (QQuickItem* item : root->findChildren<QQuickItem*>()) {
            if (item->inherits("QQuickScrollBar"))
                return item->isVisible();
        }
        ADD_FAILURE() << "the page has no scroll bar";
        return false;
    }
};

const QString page = QStringLiteral(
    "ScreenPageContainer { width: %1; height: %2; title: 'Settings'\n"
    "  ScreenSectionCard { objectName: 'card'; title: 'General'\n"
    "    Rectangle { objectName: 'narrow'; width: 100; height: %3; color: 'red' } } }");

TEST_F(Containers, AWidePageKeepsItsColumn640WideAt32FromTheLeadingEdge) {
    load(page.arg(1000).arg(600).arg(40), QSize(1000, 600));
    QQuickItem* column = find("pageColumn");
    EXPECT_EQ(column->width(), 640);
    EXPECT_EQ(sceneRect(column).left(), 32);
    EXPECT_EQ(sceneRect(find("pageTitle")).top(), 32);
    EXPECT_EQ(read<QFont>(find("pageTitle"), "font").pixelSize(), 24);
    // The rest of the width is the page background, with no scroll bar over it.
    EXPECT_TRUE(colorNear(pixelAt(root, {900, 300}), Theme::Light::background(), 0));
    EXPECT_FALSE(showsScrollBar());
    EXPECT_TRUE(colorNear(pixelAt(root, {995, 300}), Theme::Light::background(), 0));

    // The card spans the column; its content stays at the leading edge, 20 points inside.
    QQuickItem* card = find("card");
    QQuickItem* panel = find("panel");
    EXPECT_EQ(card->width(), 640);
    EXPECT_EQ(panel->width(), 640);
    QQuickItem* narrow = root->findChild<QQuickItem*>(QStringLiteral("narrow"));
    ASSERT_TRUE(narrow);
    EXPECT_EQ(sceneRect(narrow).left(), sceneRect(panel).left() + 20);
    EXPECT_EQ(sceneRect(narrow).top(), sceneRect(panel).top() + 20);
    EXPECT_EQ(panel->height(), 40 + 2 * 20);
    // The caption sits 12 above the panel; the panel is white inside a 1-point line border.
    EXPECT_NEAR(sceneRect(panel).top() - sceneRect(find("caption")).bottom(), 12, 0.01);
    EXPECT_TRUE(colorNear(pixelAt(panel, {300, 10}), Qt::white, 0));
    EXPECT_TRUE(colorNear(pixelAt(panel, {300, 0}), Theme::Light::line(), 2));
    EXPECT_EQ(read<qreal>(find("border"), "radius"), 12);
}

TEST_F(Containers, ANarrowPageShrinksItsColumnAndCards) {
    load(page.arg(500).arg(600).arg(40), QSize(500, 600));
    EXPECT_EQ(find("pageColumn")->width(), 500 - 64);
    EXPECT_EQ(find("card")->width(), 500 - 64);
}

TEST_F(Containers, ATallPageScrollsUnderAFixedBackground) {
    load(page.arg(700).arg(400).arg(900), QSize(700, 400));
    QQuickItem* scrollArea = find("scrollArea");
    EXPECT_GT(read<qreal>(scrollArea, "contentHeight"), 400);
    EXPECT_TRUE(showsScrollBar());
    const qreal titleTop = sceneRect(find("pageTitle")).top();
    QTest::mouseMove(window.get(), QPoint(350, 200));
    QWheelEvent wheel(QPointF(350, 200), QPointF(350, 200), QPoint(0, -120 * 3), QPoint(0, -120 * 3),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.get(), &wheel);
    // The wheel's scroll eases in: its end, once the view stands still again.
    EXPECT_TRUE(QTest::qWaitFor([&] { return read<qreal>(scrollArea, "contentY") > 0 && !read<bool>(scrollArea, "moving"); }, 5000));
    EXPECT_LT(sceneRect(find("pageTitle")).top(), titleTop);  // the title scrolls away
    EXPECT_TRUE(colorNear(pixelAt(root, {690, 395}), Theme::Light::background(), 0));
}

}  // namespace
}  // namespace brivel
