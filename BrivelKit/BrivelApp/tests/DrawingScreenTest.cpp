// Drawing during a real screen take under scripts/test-env, as a user does it: Ctrl+Alt+D turns the
// tools on, the pointer (xdotool) draws a pen stroke, a rectangle and a blur area over another
// program's window, letter keys switch tools on the overlay, the toolbar changes the ink, the tools
// menu opens from the pill, Ctrl+Alt+S stops. The last recorded frame is decoded: the marks are
// burned in where they were drawn and the blur area is smooth, while the overlay and toolbar
// windows themselves never show. With and without a compositing manager, in English and Russian;
// screenshots are left as drawing-*.png in the build folder for a person to look at.

#include "BrivelApp/PrivacyDrawing/RecordingToolsController.h"
#include "BrivelApp/PrivacyDrawing/RecordingToolsWindowsLive.h"
#include "DesktopTakeFixture.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

Q_IMPORT_QML_PLUGIN(BrivelPlugin)

namespace brivel {
namespace {

using Path = std::filesystem::path;

// How much a square of the picture varies: near 0 for a smooth (blurred) area.
double spread(const QImage& image, QRect area) {
    double sum = 0, squares = 0;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const double v = qGray(image.pixel(x, y));
            sum += v;
            squares += v * v;
            ++n;
        }
    }
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, squares / n - mean * mean));
}

bool near(QColor c, QColor expected, int tolerance = 60) {
    return std::abs(c.red() - expected.red()) + std::abs(c.green() - expected.green()) +
               std::abs(c.blue() - expected.blue()) <=
           tolerance;
}

struct Case {
    const char* name;
    AppLanguage language;
    bool compositor;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DrawingScreen : public test::DesktopTake<Case> {
protected:
    DrawingScreen() : DesktopTake(QStringLiteral(BRIVEL_DRAWING_SCREENSHOT_DIR "/drawing-")) {}

    static void SetUpTestSuite() {
        if (!qEnvironmentVariableIsEmpty("BRIVEL_TEST_ENV")) startDesktopApplication("BrivelAppDrawingScreenTests");
    }

    void SetUp() override {
        DesktopTake::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Another program's window to draw over: a fine checkerboard, sharp everywhere.
        ASSERT_NO_FATAL_FAILURE(showWindowBeneath(
            QStringLiteral("convert -size 1100x700 pattern:checkerboard -scale 50%% -scale 200%% '%1' 2>/dev/null || "
                           "convert -size 1100x700 pattern:checkerboard '%1'"),
            QStringLiteral("+100+100")));
        spin(500);

        makeRecorder(SessionHandleLive::Dependencies{});
        model->setPreset(QualityPreset::p1080);
        model->setCameraEnabled(false);
        model->setMicEnabled(false);
        auto toolWindows = std::make_unique<RecordingToolsWindowsLive>(engine);
        windows = toolWindows.get();
        model->recordingTools().setWindows(std::move(toolWindows));
        bubble->connectRecorder(*model, frames);
    }

    RecordingToolsWindowsLive* windows = nullptr;
};

TEST_P(DrawingScreen, MarksDrawnWithThePointerAreBurnedIntoTheRecordingWhereTheyWereDrawn) {
    RecordingToolsController& tools = model->recordingTools();
    model->startRecording();
    ASSERT_TRUE(waitFor([&] { return !model->isPreparing(); }, 30000));
    ASSERT_TRUE(model->isRecording()) << model->errorMessage().toStdString();
    ASSERT_TRUE(waitFor([&] { return panels->hudWindow() && panels->hudWindow()->isVisible(); }, 15000));
    spin(500);

    // Ctrl+Alt+D: the pen, an overlay over the display and the toolbar at the top.
    key("ctrl+alt+d");
    ASSERT_TRUE(waitFor([&] { return tools.activeTool() == RecordingTool::pen; }, 5000));
    ASSERT_EQ(windows->overlayWindows().size(), 1u);
    ASSERT_TRUE(waitFor([&] { return windows->toolbarWindow() && windows->toolbarWindow()->isExposed(); }, 5000));
    spin(400);

    screenshot("toolbar");

    // A yellow pen stroke, chosen on the toolbar.
    const QPointF swatch = globalCentre(windows->toolbarWindow(), "toolbarColor_#FACC15");
    ASSERT_FALSE(swatch.isNull());
    click(swatch);
    ASSERT_TRUE(waitFor([&] { return tools.colorHex() == QStringLiteral("#FACC15"); }, 5000))
        << swatch.x() << "," << swatch.y() << " toolbar " << windows->toolbarWindow()->geometry().x() << ","
        << windows->toolbarWindow()->geometry().y() << " " << windows->toolbarWindow()->width() << "x"
        << windows->toolbarWindow()->height();
    drag({{300, 300}, {450, 300}, {600, 300}, {750, 300}});
    ASSERT_TRUE(waitFor([&] { return tools.itemCount() == 1; }, 5000));

    // R on the overlay: a rectangle.
    key("r");
    ASSERT_TRUE(waitFor([&] { return tools.activeTool() == RecordingTool::rectangle; }, 5000));
    drag({{300, 450}, {500, 550}, {700, 650}});
    ASSERT_TRUE(waitFor([&] { return tools.itemCount() == 2; }, 5000));

    // B: a blur area over the checkerboard.
    key("b");
    ASSERT_TRUE(waitFor([&] { return tools.activeTool() == RecordingTool::blurArea; }, 5000));
    drag({{850, 250}, {950, 350}, {1050, 450}});
    ASSERT_TRUE(waitFor([&] { return tools.blurAreaCount() == 1; }, 5000));
    shell(QStringLiteral("xdotool mousemove 1300 900"));
    spin(600);
    screenshot("overlay");

    // By keyboard: Tab gives the keyboard to the toolbar, Return presses its first tool (the pen),
    // Escape (held by the tools while one is on) ends it. The marks stay and the pointer passes again.
    key("Tab");
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == windows->toolbarWindow(); }, 5000));
    spin(300);
    screenshot("toolbar-focus");
    key("Return");
    ASSERT_TRUE(waitFor([&] { return tools.activeTool() == RecordingTool::pen; }, 5000));
    key("Escape");
    ASSERT_TRUE(waitFor([&] { return !tools.activeTool(); }, 5000));
    EXPECT_EQ(windows->overlayWindows().size(), 1u) << "the marks keep their overlay";

    // The tools menu over the pill counts the blur area.
    click(globalCentre(panels->hudWindow(), "pillTools"));
    ASSERT_TRUE(waitFor([&] { return panels->toolsMenuWindow() && panels->toolsMenuWindow()->isVisible(); }, 15000));
    spin(500);
    screenshot("menu");
    key("Escape");
    EXPECT_TRUE(waitFor([&] { return !panels->toolsMenuWindow()->isVisible(); }, 5000)) << "Escape closes the menu";
    spin(1200);  // the recorder burns the marks into the next frames

    key("ctrl+alt+s");
    ASSERT_TRUE(waitFor([&] { return model->isIdle(); }, 30000));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(windows->overlayWindows().empty());
    EXPECT_FALSE(windows->toolbarWindow());

    // The last frame of the newest screen chunk.
    const std::vector<Path> chunks = screenChunks(opened[0]);
    ASSERT_FALSE(chunks.empty());
    QImage recorded;
    for (auto it = chunks.rbegin(); it != chunks.rend() && recorded.isNull(); ++it)
        recorded = frameOf(*it, QStringLiteral("-sseof -0.3"));
    ASSERT_FALSE(recorded.isNull());
    recorded.save(picturePath("recorded"));
    const double scale = recorded.width() / 1920.0;
    const auto at = [&](int x, int y) { return recorded.pixelColor(int(x * scale), int(y * scale)); };
    const QColor yellow(0xFA, 0xCC, 0x15), red(0xF4, 0x3F, 0x5E);

    for (int x : {320, 450, 600, 730}) EXPECT_TRUE(near(at(x, 300), yellow)) << "pen stroke at x " << x << ": " << at(x, 300).name().toStdString();
    // The rectangle's edges, in the ink chosen last.
    EXPECT_TRUE(near(at(300, 550), yellow)) << at(300, 550).name().toStdString();
    EXPECT_TRUE(near(at(700, 550), yellow)) << at(700, 550).name().toStdString();
    EXPECT_TRUE(near(at(500, 450), yellow)) << at(500, 450).name().toStdString();
    EXPECT_FALSE(near(at(500, 550), yellow)) << "the rectangle is only outlined";
    // No overlay tint or dashes: the checkerboard shows through inside the rectangle.
    const QRect inside(int(400 * scale), int(500 * scale), int(80 * scale), int(80 * scale));
    EXPECT_GT(spread(recorded, inside), 15);
    // The blur area is smooth, the checkerboard beside it is not.
    const QRect blurred(int(880 * scale), int(280 * scale), int(140 * scale), int(140 * scale));
    const QRect sharp(int(1100 * scale), int(280 * scale), int(100 * scale), int(100 * scale));
    EXPECT_LT(spread(recorded, blurred), 6);
    EXPECT_GT(spread(recorded, sharp), 15);
    EXPECT_FALSE(near(at(850, 300), red, 30)) << "the overlay's dashed outline is not recorded";
}

INSTANTIATE_TEST_SUITE_P(Desktops, DrawingScreen,
                         ::testing::Values(Case{"en-plain", AppLanguage::english, false},
                                           Case{"ru-composited", AppLanguage::russian, true}),
                         test::ListedName());

}  // namespace
}  // namespace brivel
