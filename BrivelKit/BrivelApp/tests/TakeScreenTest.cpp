// A real take under scripts/test-env, seen as a user sees it: the screen, the synthetic camera at
// 60 frames a second and the microphone recorded through the live session handle, with the
// floating camera bubble and its pill (or the pill alone without camera) on the X display, with
// and without a compositing manager, in English and Russian. The pointer (xdotool) pauses,
// resumes, opens the background picker, drags the bubble, asks to delete and stops. The recorded
// screen chunk is decoded: where the bubble and the pill were, it shows the window beneath them.
// Screenshots are left as take-*.png in the build folder for a person to look at.

#include "DesktopTakeFixture.h"

#include "Platform/SyntheticCameraDevice.h"

#include <QGuiApplication>
#include <QImage>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <filesystem>

Q_IMPORT_QML_PLUGIN(BrivelPlugin)

namespace brivel {
namespace {

using Path = std::filesystem::path;

bool nearMagenta(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() > 200; }

struct Case {
    const char* name;
    AppLanguage language;
    bool compositor;
    bool camera;
    bool cameraOnly = false;
};

// Names the case in test listings (the default prints its bytes, a pointer among them, so the
// listed name changed from run to run).
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TakeScreen : public test::DesktopTake<Case> {
protected:
    TakeScreen() : DesktopTake(QStringLiteral(BRIVEL_TAKE_SCREENSHOT_DIR "/take-")) {}

    static void SetUpTestSuite() {
        if (!qEnvironmentVariableIsEmpty("BRIVEL_TEST_ENV")) startDesktopApplication("BrivelAppTakeScreenTests");
    }

    void SetUp() override {
        DesktopTake::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // A window of another program under the bubble's corner: what the recording must show there.
        ASSERT_NO_FATAL_FAILURE(showWindowBeneath(QStringLiteral("convert -size 1000x640 xc:magenta '%1'"),
                                                  QStringLiteral("+900+420")));

        makeRecorder(SessionHandleLive::liveDependencies(hub));
        model->setPreset(QualityPreset::p720);
        model->setCameraEnabled(GetParam().camera);
        if (GetParam().cameraOnly) {
            model->setRecordingMode(RecordingMode::cameraOnly);
            model->setCameraCanvasFormat(CameraCanvasFormat::landscape);
        }
        model->setMicEnabled(true);
        bubble->connectRecorder(*model);
    }

    std::shared_ptr<SyntheticCameraDevice> camera =
        std::make_shared<SyntheticCameraDevice>(SyntheticCameraDevice::Options{.framesPerSecond = 60});
    CameraSessionHubLive hub{std::make_shared<SyntheticCameraProvider>(camera)};
};

TEST_P(TakeScreen, PanelsFloatWithoutFocusStayOutOfTheRecordingAndControlTheTake) {
    const Case& c = GetParam();
    model->startRecording();
    ASSERT_TRUE(waitFor([&] { return !model->isPreparing(); }, 30000));
    ASSERT_TRUE(model->isRecording()) << model->errorMessage().toStdString();

    QQuickView* panel = nullptr;
    if (c.camera) {
        ASSERT_TRUE(waitFor([&] { return bubble->totalFramesDisplayed() >= 10; }, 15000));
        panel = panels->bubbleWindow();
        EXPECT_FALSE(panels->hudWindow() && panels->hudWindow()->isVisible());
    } else {
        ASSERT_TRUE(waitFor([&] { return panels->hudWindow() && panels->hudWindow()->isVisible(); }, 15000));
        panel = panels->hudWindow();
    }
    ASSERT_TRUE(panel && panel->isVisible());
    // Where the window manager put the panel reaches Qt a moment after it shows (on a fresh desktop
    // the panel first reads as standing at the origin, where no panel is placed).
    ASSERT_TRUE(waitFor([&] { return !panel->geometry().topLeft().isNull(); }, 5000));
    spin(500);
    const QRect panelAtStart = panel->geometry();
    EXPECT_TRUE(panel->flags().testFlag(Qt::WindowDoesNotAcceptFocus));

    // Hover the pause button for its help text, then look.
    shell(QStringLiteral("xdotool mousemove %1 %2").arg(qRound(globalCentre(panel, "pillPause").x())).arg(qRound(globalCentre(panel, "pillPause").y())));
    spin(1200);
    screenshot("recording");

    // Pause and resume from the pill; the panel never takes the focus.
    const QString activeBefore = shellOutput(QStringLiteral("xdotool getactivewindow"));
    click(globalCentre(panel, "pillPause"));
    ASSERT_TRUE(waitFor([&] { return model->isPaused(); }, 15000));
    const double pausedAt = model->currentElapsed();
    spin(1200);
    EXPECT_NEAR(model->currentElapsed(), pausedAt, 0.05);
    screenshot("paused");
    click(globalCentre(panel, "pillPause"));
    ASSERT_TRUE(waitFor([&] { return !model->isPaused(); }, 15000));
    EXPECT_NE(QGuiApplication::focusWindow(), panel);
    EXPECT_NE(shellOutput(QStringLiteral("xdotool getactivewindow")), QString::number(panel->winId()));
    EXPECT_EQ(shellOutput(QStringLiteral("xdotool getactivewindow")), activeBefore);

    if (c.camera) {
        // The background picker beside the bubble; blur chosen from it reaches the take.
        click(globalCentre(panel, "pillBackground"));
        ASSERT_TRUE(waitFor([&] { return panels->pickerWindow() && panels->pickerWindow()->isVisible(); }, 15000));
        spin(400);
        screenshot("picker");
        click(globalCentre(panels->pickerWindow(), "pickerBlur"));
        ASSERT_TRUE(waitFor([&] { return model->cameraBackground() == CameraBackgroundEffect::blur(0.7); }, 15000));
        ASSERT_TRUE(waitFor([&] { return bubble->totalMasksMade() > 0; }, 15000));
        spin(600);
        screenshot("blur");
        // A click on another program's window closes the picker.
        shell(QStringLiteral("xdotool mousemove 1500 500 mousedown 1 sleep 0.1 mouseup 1"));
        EXPECT_TRUE(waitFor([&] { return !panels->pickerWindow()->isVisible(); }, 15000));

        // A camera that stops sending pictures for more than 2 s shows the stall badge.
        camera->withholdFrames(true);
        ASSERT_TRUE(waitFor([&] { return bubble->isStallIndicatorShowing(); }, 5000));
        spin(400);
        screenshot("stalled");
        camera->withholdFrames(false);
        EXPECT_TRUE(waitFor([&] { return !bubble->isStallIndicatorShowing(); }, 5000));
    }

    if (!c.cameraOnly) {
        // The drawing-tools menu opens over the pill and closes with the same button.
        click(globalCentre(panel, "pillTools"));
        ASSERT_TRUE(waitFor([&] { return panels->toolsMenuWindow() && panels->toolsMenuWindow()->isVisible(); }, 15000));
        spin(400);
        screenshot("tools");
        click(globalCentre(panel, "pillTools"));
        EXPECT_TRUE(waitFor([&] { return !panels->toolsMenuWindow()->isVisible(); }, 15000));
    } else {
        auto* tools = panel->rootObject()->findChild<QQuickItem*>(QStringLiteral("pillTools"));
        ASSERT_TRUE(tools);
        EXPECT_FALSE(tools->isVisible());  // nothing to draw on in a camera-only take
    }

    // Delete asks first; keeping the take goes on recording.
    click(globalCentre(panel, "pillDelete"));
    ASSERT_TRUE(waitFor([&] { return panels->confirmWindow() && panels->confirmWindow()->isVisible(); }, 15000));
    spin(400);
    screenshot("delete-question");
    click(globalCentre(panels->confirmWindow(), "keepButton"));
    ASSERT_TRUE(waitFor([&] { return !panels->confirmWindow()->isVisible(); }, 15000));
    EXPECT_TRUE(model->isRecording());

    // The panel moves with the pointer.
    const QPointF grip = globalCentre(panel, c.camera ? "bubblePicture" : "pillElapsed");
    shell(QStringLiteral("xdotool mousemove %1 %2 mousedown 1 sleep 0.2 mousemove %3 %4 sleep 0.2 mousemove %5 %6 sleep 0.3 mouseup 1")
              .arg(qRound(grip.x())).arg(qRound(grip.y()))
              .arg(qRound(grip.x()) - 100).arg(qRound(grip.y()) - 80)
              .arg(qRound(grip.x()) - 400).arg(qRound(grip.y()) - 300));
    EXPECT_TRUE(waitFor([&] { return panel->geometry().topLeft() != panelAtStart.topLeft(); }, 4000))
        << "the panel did not move";
    spin(300);
    screenshot("dragged");

    // Stop from the pill: the take ends and its project opens.
    click(globalCentre(panel, "pillStop"));
    ASSERT_TRUE(waitFor([&] { return model->isIdle(); }, 30000));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_FALSE(panel->isVisible());

    if (c.cameraOnly) return;  // no screen recorded

    // The first screen chunk, one second in, where the panel stood: the window beneath it.
    const std::vector<Path> chunks = screenChunks(opened[0]);
    ASSERT_FALSE(chunks.empty());
    const Path& chunk = chunks.front();
    QImage recorded;
    for (const char* at : {"1", "0.5"}) {
        recorded = frameOf(chunk, QStringLiteral("-ss %1").arg(QLatin1String(at)));
        if (!recorded.isNull()) break;
    }
    ASSERT_FALSE(recorded.isNull()) << chunk << "\n"
                                    << shellOutput(QStringLiteral("ffprobe -v error -show_entries format=duration '%1' 2>&1; ls -lR '%2'")
                                                       .arg(QString::fromStdString(chunk.string()), QString::fromStdString(opened[0].string())))
                                           .toStdString();
    recorded.save(picturePath("recorded"));
    const double scale = recorded.width() / 1920.0;
    int checked = 0, shownThrough = 0;
    const QRect inner = panelAtStart.adjusted(20, 12, -20, -12);
    for (int y = inner.top(); y <= inner.bottom(); y += 6) {
        for (int x = inner.left(); x <= inner.right(); x += 6) {
            if (x < 900 || y < 420) continue;  // outside the window beneath
            ++checked;
            if (!nearMagenta(recorded.pixelColor(int(x * scale), int(y * scale)))) ++shownThrough;
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_EQ(shownThrough, 0) << "the floating panel shows in the recording";
}

// The bubble's pace during a take: what it shows of a camera faster than its cap, measured on the
// clock (the other cases judge what the take leaves and run each on a desktop of its own).
class TakeScreenPace : public TakeScreen {};

TEST_P(TakeScreenPace, TheBubbleShowsASixtyFrameCameraAtMostThirtyTimesASecond) {
    model->startRecording();
    ASSERT_TRUE(waitFor([&] { return !model->isPreparing(); }, 30000));
    ASSERT_TRUE(model->isRecording()) << model->errorMessage().toStdString();
    ASSERT_TRUE(waitFor([&] { return bubble->totalFramesDisplayed() >= 10; }, 15000));
    const int shownBefore = bubble->totalFramesDisplayed();
    const auto deliveredBefore = camera->deliveredFrames();
    spin(2000);
    const int shown = bubble->totalFramesDisplayed() - shownBefore;
    // The camera must offer more than the bubble may show for the cap to be seen (the synthetic
    // camera itself falls short of 60 a second while a 1080p take encodes beside it).
    EXPECT_GT(camera->deliveredFrames() - deliveredBefore, 62);
    EXPECT_LE(shown, 62);
    EXPECT_GE(shown, 20);
}

INSTANTIATE_TEST_SUITE_P(Paces, TakeScreenPace,
                         ::testing::Values(Case{"en-plain", AppLanguage::english, false, true},
                                           Case{"en-composited", AppLanguage::english, true, true}),
                         test::ListedName());

INSTANTIATE_TEST_SUITE_P(Desktops, TakeScreen,
                         ::testing::Values(Case{"en-plain", AppLanguage::english, false, true},
                                           Case{"ru-plain", AppLanguage::russian, false, true},
                                           Case{"en-composited", AppLanguage::english, true, true},
                                           Case{"ru-composited", AppLanguage::russian, true, true},
                                           Case{"en-nocamera", AppLanguage::english, false, false},
                                           Case{"ru-nocamera-composited", AppLanguage::russian, true, false},
                                           Case{"en-cameraonly", AppLanguage::english, false, true, true},
                                           Case{"ru-cameraonly-composited", AppLanguage::russian, true, true, true}),
                         test::ListedName());

}  // namespace
}  // namespace brivel
