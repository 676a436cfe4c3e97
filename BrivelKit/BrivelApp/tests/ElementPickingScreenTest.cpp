// Picking on a real desktop: the small accessible application under the test environment's X
// server and accessibility bus, the picker's own windows over it. The pointer and the keyboard
// are driven with xdotool, as a user would: hover outlines the field, a click picks it, Return
// finishes, and the preview's panel then lies over the field. The banner's own buttons end
// session after session.

#include "DesktopDriving.h"
#include "EventLoopWait.h"

#include "BrivelApp/InterfaceKit/QmlEngineSetup.h"
#include "BrivelApp/PrivacyDrawing/ElementPickerWindowsLive.h"
#include "BrivelApp/PrivacyDrawing/ElementPrivacyController.h"
#include "BrivelApp/Shell/LiveDependencies.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>
#include <QScreen>
#include <QProcess>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(BrivelPlugin)

namespace brivel {
namespace {

bool ready() { return !qEnvironmentVariableIsEmpty("BRIVEL_TEST_ENV") && !qEnvironmentVariableIsEmpty("DISPLAY"); }

void xdotool(QStringList arguments) { QProcess::execute(QStringLiteral("xdotool"), arguments); }

class ElementPickingScreen : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (ready()) startDesktopApplication("BrivelAppPickingScreenTests");
    }
    void SetUp() override {
        if (!ready()) GTEST_SKIP() << "needs scripts/test-env";
        engine = std::make_unique<QQmlEngine>();
        QmlEngineSetup::prepareEngine(*engine);
        target.setProgram(QStringLiteral(BRIVEL_PRIVACY_TARGET_APP));
        target.setArguments({"--x", "200", "--y", "200"});
        target.start();
        bool up = false;
        for (int i = 0; i < 100 && !up; ++i) {
            target.waitForReadyRead(100);
            up = target.readLine().startsWith("ready ");
        }
        ASSERT_TRUE(up) << "the test application did not start";
        waitFor([] { return false; }, 300);  // the window manager places it
    }
    void TearDown() override {
        if (target.state() == QProcess::NotRunning) return;
        target.terminate();
        if (!target.waitForFinished(3000)) target.kill();
    }

    // The application's element picker, over live windows (`live`).
    std::unique_ptr<ElementPrivacyController> makePicker() {
        auto windows = std::make_unique<ElementPickerWindowsLive>(*engine);
        live = windows.get();
        ElementPrivacyController::Dependencies d = makeLiveElementPickerDependencies(*engine);
        d.windows = std::move(windows);
        return std::make_unique<ElementPrivacyController>(std::move(d));
    }

    std::unique_ptr<QQmlEngine> engine;  // made once the application exists
    ElementPickerWindowsLive* live = nullptr;  // the last picker's windows
    QProcess target;
};

TEST_F(ElementPickingScreen, HoverClickAndReturnPickTheFieldAndThePreviewCoversIt) {
    const std::unique_ptr<ElementPrivacyController> made = makePicker();
    ElementPrivacyController& picker = *made;
    std::vector<int> counts;
    int done = 0;
    picker.begin([&](int n) { counts.push_back(n); }, [&] { ++done; });
    ASSERT_TRUE(waitFor([&] { return picker.isPicking(); }));
    ASSERT_FALSE(live->pickerWindows().empty());
    ASSERT_TRUE(live->bannerWindow());
    waitFor([] { return false; }, 400);  // the panels are mapped and hold the keyboard

    // The secret field lies at (240, 312) 300x48 on the desktop.
    xdotool({"mousemove", "300", "336"});
    ASSERT_TRUE(waitFor([&] { return picker.highlight().has_value(); })) << "no outline under the pointer";
    EXPECT_EQ(*picker.highlight(), (Rect{240, 312, 300, 48}));
    xdotool({"click", "1"});
    ASSERT_TRUE(waitFor([&] { return picker.count() == 1; }));
    EXPECT_EQ(counts, (std::vector<int>{1}));

    xdotool({"key", "Return"});
    ASSERT_TRUE(waitFor([&] { return !picker.isPicking(); })) << "Return did not finish the session";
    EXPECT_EQ(done, 1);
    EXPECT_EQ(picker.count(), 1);
    EXPECT_TRUE(live->pickerWindows().empty());
    EXPECT_FALSE(live->bannerWindow());
    ASSERT_TRUE(waitFor([&] { return live->previewWindows().size() == 1; }));
    // Where the window manager put it, to a pixel (the region's fractions round).
    const auto over = [&] {
        const QRect g = live->previewWindows().front()->geometry();
        return std::abs(g.x() - 240) <= 1 && std::abs(g.y() - 312) <= 1 && std::abs(g.width() - 300) <= 1 &&
               std::abs(g.height() - 48) <= 1;
    };
    EXPECT_TRUE(waitFor(over, 2000)) << "the preview's panel is not over the field";

    picker.clearPicked();
    EXPECT_TRUE(live->previewWindows().empty());
}

// Tab on a picker hands the keyboard to the banner, on its first control.
TEST_F(ElementPickingScreen, TabOnThePickerPutsTheKeyboardOnTheBannersFirstControl) {
    const std::unique_ptr<ElementPrivacyController> made = makePicker();
    ElementPrivacyController& picker = *made;
    picker.begin([](int) {}, [] {});
    ASSERT_TRUE(waitFor([&] { return picker.isPicking() && live->bannerWindow() && live->bannerWindow()->isExposed(); }));
    ASSERT_FALSE(live->pickerWindows().empty());
    ASSERT_TRUE(waitFor([&] { return live->pickerWindows().front()->isActive(); })) << "the picker has no keyboard";

    xdotool({"key", "Tab"});
    const auto focused = [&] {
        const QQuickItem* item = live->bannerWindow() ? live->bannerWindow()->activeFocusItem() : nullptr;
        return item && item->objectName() == QLatin1String("bannerClear");
    };
    EXPECT_TRUE(waitFor(focused)) << "the banner's first control has no keyboard";
    picker.cancel();
    EXPECT_TRUE(waitFor([&] { return !picker.isPicking(); }));
}

// Strongly coloured pixels of a screen grab's rectangle: magenta (0) or the secret field's green (1).
int colourPixels(const QImage& screen, const QRect& area, int colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            n += colour == 0 ? c.red() > 200 && c.blue() > 200 && c.green() < 60
                             : c.green() > 150 && c.red() < 60 && c.blue() < 60;
        }
    return n;
}

// Without a compositing manager the picker's panels cannot be see-through: they show the display
// under them. A window of this application over the form leaves as the session begins, and the
// panels show the form where it was, not a picture of the window taken as it left.
TEST_F(ElementPickingScreen, ThePickerShowsTheApplicationUnderItNotTheWindowThatLeft) {
    struct Solid : QRasterWindow {
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(), size()), QColor(255, 0, 255)); }
    } own;
    own.setFlags(Qt::Window | Qt::FramelessWindowHint);
    own.setGeometry(150, 150, 600, 400);
    own.show();
    const QRect secretField(250, 320, 280, 32);  // inside the secret field at (240, 312) 300x48
    const auto screen = [] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); };
    ASSERT_TRUE(waitFor([&] { return colourPixels(screen(), secretField, 0) > 1000; }, 5000)) << "the window covers the form";

    const std::unique_ptr<ElementPrivacyController> made = makePicker();
    ElementPrivacyController& picker = *made;
    picker.begin([](int) {}, [] {});
    ASSERT_TRUE(waitFor([&] { return picker.isPicking() && !live->pickerWindows().empty(); }));
    ASSERT_FALSE(own.isVisible()) << "this application's windows leave for the session";
    EXPECT_TRUE(waitFor([&] { return colourPixels(screen(), secretField, 1) > 1000; }, 3000))
        << "the panel shows the form under it";
    spin(500);
    const QImage shown = screen();
    QImage(shown).save(QStringLiteral(BRIVEL_PICKING_SCREENSHOT_DIR "/picker-over-form.png"));
    EXPECT_EQ(colourPixels(shown, secretField, 0), 0) << "no picture of the window that left";
    picker.cancel();
}

// Done and Cancel close the banner that holds them: pressed with the pointer, 50 times over,
// each ends its session, and the application goes on.
TEST_F(ElementPickingScreen, TheBannersDoneAndCancelEndSessionAfterSession) {
    const std::unique_ptr<ElementPrivacyController> made = makePicker();
    ElementPrivacyController& picker = *made;
    int done = 0;
    for (int round = 0; round < 50; ++round) {
        const char* button = round % 2 ? "bannerCancel" : "bannerDone";
        picker.begin([](int) {}, [&] { ++done; });
        ASSERT_TRUE(waitFor([&] { return picker.isPicking() && live->bannerWindow() && live->bannerWindow()->isExposed(); }))
            << "round " << round;
        const QPointF at = globalCentre(live->bannerWindow(), button);
        ASSERT_FALSE(at.isNull()) << button;
        click(at);
        ASSERT_TRUE(waitFor([&] { return !picker.isPicking(); })) << button << " did not end round " << round;
        EXPECT_EQ(done, round + 1);
        EXPECT_FALSE(live->bannerWindow());
        EXPECT_TRUE(live->pickerWindows().empty());
    }
    spin(200);  // the closed windows are deleted
}

}  // namespace
}  // namespace brivel
