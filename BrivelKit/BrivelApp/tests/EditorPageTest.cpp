// The editor page opening a take in a shown window: its progress bar comes only once the opening
// has taken a while (each step of the bar has a software renderer draw the whole window again, on
// the processors the take's first picture is made on); once whole, the editor shows and has the
// keys.
#include "BrivelApp/Editor/EditorPageHost.h"
#include "BrivelApp/Shell/MainWindowModel.h"
#include "EditorFixture.h"
#include "EditorServicesFakes.h"
#include "InspectorFixture.h"

#include <QElapsedTimer>
#include <QQmlContext>
#include <QUrl>
#include <QtTest/QTest>

#include <optional>

namespace brivel {
namespace {

class EditorPageOpening : public test::QmlFixture, protected test::EnglishTexts {
protected:
    void SetUp() override {
        mainWindow.setEditorPages(pages.get());
        engine.rootContext()->setContextProperty("testMainWindow", &mainWindow);
    }
    void TearDown() override {
        engine.setIncubationController(nullptr);
        close();
    }

    test::EditorTestPackage package{12};
    std::unique_ptr<EditorPageServices> pages = test::silentEditorPages();
    MainWindowModel mainWindow;
};

TEST_F(EditorPageOpening, TheProgressBarComesOnlyOnceTheOpeningTakesAWhile) {
    const QUrl project = QUrl::fromLocalFile(QString::fromStdString(package.path().string()));
    mainWindow.go(MainScreen::editor(project));
    engine.rootContext()->setContextProperty("testProject", project);
    ASSERT_TRUE(load("Item {\n"
                     "  anchors.fill: parent\n"
                     "  property alias opened: page.active\n"
                     "  Loader { id: page; anchors.fill: parent; active: false\n"
                     "           sourceComponent: EditorPage { windowModel: testMainWindow; project: testProject } }\n"
                     "}",
                     QSize(1320, 720)));
    // As in the application, what is made asynchronously is made between the window's frames.
    engine.setIncubationController(window->incubationController());
    QElapsedTimer opening;
    opening.start();
    root->setProperty("opened", true);

    auto* editorLoader = root->findChild<QObject*>(QStringLiteral("editorWindowLoader"));
    ASSERT_TRUE(editorLoader);
    QQuickItem* bar = find("openingProgress");
    ASSERT_TRUE(bar);
    std::optional<qint64> barShownAt;
    // The page opens the take, then makes the editor a few milliseconds at a time.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!barShownAt && bar->isVisible()) barShownAt = opening.elapsed();
            return read<QObject*>(editorLoader, "item") != nullptr;
        },
        20000));
    if (barShownAt) EXPECT_GE(*barShownAt, 550) << "the bar showed " << *barShownAt << " ms into the opening";

    // Whole, it shows in the window, fills the page and has the keys.
    auto* shown = qobject_cast<QQuickItem*>(read<QObject*>(editorLoader, "item"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->window(), window.get());
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(sceneRect(shown), QRectF(0, 0, 1320, 720));
    EXPECT_TRUE(shown->hasActiveFocus());
    settle(100);
    EXPECT_FALSE(find("editorLoadingBar")->isVisible());
}

}  // namespace
}  // namespace brivel
