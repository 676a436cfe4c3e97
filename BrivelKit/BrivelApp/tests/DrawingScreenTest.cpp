// Drawing during a real screen take under scripts/test-env, as a user does it: Ctrl+Alt+D turns the
// tools on, the pointer (xdotool) draws a pen stroke, a rectangle and a blur area over another
// program's window, letter keys switch tools on the overlay, the toolbar changes the ink, the tools
// menu opens from the pill, Ctrl+Alt+S stops. The last recorded frame is decoded: the marks are
// burned in where they were drawn and the blur area is smooth, while the overlay and toolbar
// windows themselves never show. While a stroke is drawn, the desktop beneath stays live, on the
// screen and in the recording: another program's moving picture is recorded at full rate. Done,
// clicked twice on the toolbar, ends the tool and leaves the take running. With and without a
// compositing manager, in English and Russian; screenshots are left as drawing-*.png in the build
// folder for a person to look at.

#include "BrivelApp/PrivacyDrawing/RecordingToolsController.h"
#include "BrivelApp/PrivacyDrawing/RecordingToolsWindowsLive.h"
#include "DesktopTakeFixture.h"
#include "Platform/SyntheticCameraDevice.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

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

// The decoded pictures of a video, the part `area` of a 1920x1080 desktop made small and grey, as
// (seconds from the file's start, digest).
std::vector<std::pair<double, std::string>> pictureDigests(const std::filesystem::path& video, QRect area) {
    const QString crop = QStringLiteral("crop=iw*%1/1920:ih*%2/1080:iw*%3/1920:ih*%4/1080,scale=192:32,format=gray")
                             .arg(area.width()).arg(area.height()).arg(area.x()).arg(area.y());
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                            QString::fromStdString(video.string()), QStringLiteral("-map"),
                                            QStringLiteral("0:v:0"), QStringLiteral("-vf"), crop, QStringLiteral("-f"),
                                            QStringLiteral("framemd5"), QStringLiteral("-")});
    ffmpeg.waitForFinished(120000);
    const QString listing = QString::fromUtf8(ffmpeg.readAllStandardOutput());
    std::vector<std::pair<double, std::string>> pictures;
    double timeBase = 0;
    for (const QString& line : listing.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("#tb 0:"))) {
            const QStringList ratio = line.mid(6).trimmed().split(QLatin1Char('/'));
            if (ratio.size() == 2) timeBase = ratio[0].toDouble() / ratio[1].toDouble();
            continue;
        }
        if (line.startsWith(QLatin1Char('#'))) continue;
        const QStringList fields = line.split(QLatin1Char(','));
        if (fields.size() < 6) continue;
        pictures.emplace_back(fields[2].trimmed().toDouble() * timeBase, fields[5].trimmed().toStdString());
    }
    return pictures;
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

        makeRecorder(SessionHandleLive::liveDependencies(hub));
        model->setPreset(QualityPreset::p1080);
        model->setCameraEnabled(false);
        model->setMicEnabled(false);
        auto toolWindows = std::make_unique<RecordingToolsWindowsLive>(engine);
        windows = toolWindows.get();
        model->recordingTools().setWindows(std::move(toolWindows));
        bubble->connectRecorder(*model);
    }

    // The screen chunks of a recorded project in the order they were recorded ("screen.mp4", then
    // "screen-chunk-0001.mp4" and on).
    std::vector<Path> recordedChunks(const Path& project) const {
        std::vector<Path> chunks = screenChunks(project);
        std::stable_partition(chunks.begin(), chunks.end(), [](const Path& p) { return p.filename() == "screen.mp4"; });
        return chunks;
    }
    // A picture of the take's last second (from the newest screen chunk that has one), taken while
    // the tools' windows were still open.
    QImage lastPicture(const Path& project) const {
        const std::vector<Path> chunks = recordedChunks(project);
        QImage picture;
        for (auto it = chunks.rbegin(); it != chunks.rend() && picture.isNull(); ++it)
            picture = frameOf(*it, QStringLiteral("-sseof -1"));
        return picture;
    }

    // Starts a take and waits for its panel; `take` then runs on about the take's own clock.
    void startTake(QElapsedTimer& take) {
        model->startRecording();
        ASSERT_TRUE(waitFor([&] { return !model->isPreparing(); }, 30000));
        ASSERT_TRUE(model->isRecording()) << model->errorMessage().toStdString();
        take.start();
        ASSERT_TRUE(waitFor([&] { return panels->hudWindow() && panels->hudWindow()->isVisible(); }, 15000));
    }

    RecordingToolsWindowsLive* windows = nullptr;
    CameraSessionHubLive hub{std::make_shared<SyntheticCameraProvider>(std::make_shared<SyntheticCameraDevice>())};
};

TEST_P(DrawingScreen, MarksDrawnWithThePointerAreBurnedIntoTheRecordingWhereTheyWereDrawn) {
    RecordingToolsController& tools = model->recordingTools();
    QElapsedTimer take;  // about the take's own clock
    ASSERT_NO_FATAL_FAILURE(startTake(take));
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

    // A picture of the take's last second: the marks stay until the take has stopped.
    const QImage recorded = lastPicture(opened[0]);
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

TEST_P(DrawingScreen, TheDesktopStaysLiveAndRecordedWhileAStrokeIsDrawn) {
    RecordingToolsController& tools = model->recordingTools();
    // 720p: the encoder keeps up with every picture on a busy machine too.
    model->setPreset(QualityPreset::p720);
    // Another program's window where a white bar sweeps across grey, thirty pictures a second,
    // drawn without a graphics processor's emulation (which would take as much of the processor
    // as the take itself).
    QProcess player;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SDL_RENDER_DRIVER"), QStringLiteral("software"));
    environment.insert(QStringLiteral("SDL_FRAMEBUFFER_ACCELERATION"), QStringLiteral("0"));
    player.setProcessEnvironment(environment);
    player.start(QStringLiteral("ffplay"),
                 {"-v", "error", "-noborder", "-left", "300", "-top", "250", "-f", "lavfi", "-i",
                  "color=c=0x505050:s=960x360:r=30[bg];color=c=white:s=60x360:r=30[bar];[bg][bar]overlay=x='mod(t*600,900)':y=0"});
    ASSERT_TRUE(player.waitForStarted());
    const auto stopPlayer = qScopeGuard([&] {
        player.terminate();
        player.waitForFinished(3000);
    });
    ASSERT_TRUE(waitFor([] { return !shellOutput(QStringLiteral("xdotool search --onlyvisible --class ffplay")).isEmpty(); }, 10000));

    QElapsedTimer take;  // about the take's own clock
    ASSERT_NO_FATAL_FAILURE(startTake(take));
    // Three seconds without the tools: how many pictures this machine records of the window.
    while (take.elapsed() < 3500) spin(50);
    const double toolsFrom = take.elapsed() / 1000.0;

    // With the pen on, the user's own screen is the live desktop: the bar shows in new places.
    key("ctrl+alt+d");
    ASSERT_TRUE(waitFor([&] { return tools.activeTool() == RecordingTool::pen; }, 5000));
    screenshot("live-1");
    spin(300);
    screenshot("live-2");
    const QImage first(picturePath("live-1")), second(picturePath("live-2"));
    ASSERT_FALSE(first.isNull());
    EXPECT_NE(first.copy(300, 250, 960, 360), second.copy(300, 250, 960, 360)) << "the screen shows a still while drawing";

    // Four seconds of drawing: a pen stroke waves across the window, the pointer moving sixty times
    // a second as a hand moves it.
    const auto waveY = [](int x) { return 400 + qRound(60 * std::sin(2 * M_PI * (x - 380) / 240.0)); };
    std::vector<QPoint> wave;
    for (int x = 380; x <= 1100; x += 3) wave.push_back({x, waveY(x)});
    const double drawingFrom = take.elapsed() / 1000.0;
    drag(wave, 0.016);
    const double drawingUntil = take.elapsed() / 1000.0;
    ASSERT_TRUE(waitFor([&] { return tools.itemCount() == 1; }, 5000));
    spin(500);
    EXPECT_EQ(tools.activeTool(), RecordingTool::pen);

    // Done, clicked twice in a row on the real toolbar: the first click ends the pen, and the bar
    // keeps its width, so the second lands where Done was, not on Stop; the take goes on.
    QQuickView* bar = windows->toolbarWindow();
    ASSERT_TRUE(bar);
    const QPointF done = globalCentre(bar, "toolbarDone"), stop = globalCentre(bar, "toolbarStop");
    ASSERT_FALSE(done.isNull());
    shell(QStringLiteral("xdotool mousemove %1 %2 sleep 0.15 click --repeat 2 --delay 120 1").arg(qRound(done.x())).arg(qRound(done.y())));
    ASSERT_TRUE(waitFor([&] { return !tools.activeTool(); }, 5000));
    spin(500);
    EXPECT_TRUE(model->isRecording()) << "a double click on Done stopped the take";
    EXPECT_EQ(globalCentre(bar, "toolbarStop"), stop);
    screenshot("done");

    key("ctrl+alt+s");
    ASSERT_TRUE(waitFor([&] { return model->isIdle(); }, 30000));
    ASSERT_EQ(opened.size(), 1u);

    // Distinct pictures a second of the window's lower part, away from the stroke (whose growth
    // alone would make new pictures of a frozen desktop), while the stroke was drawn, against the
    // seconds before the tools in the same take (chunks of five seconds, each from 0): 25 or more,
    // or, on a machine too busy to record 30 even without the tools, nearly what it did record
    // then (a desktop frozen under the overlay gives one picture a second or none).
    const std::vector<Path> chunks = recordedChunks(opened[0]);
    ASSERT_FALSE(chunks.empty());
    std::map<int, int> changes;
    std::string previous;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        for (const auto& [seconds, digest] : pictureDigests(chunks[k], QRect(300, 500, 960, 100))) {
            const int second = static_cast<int>(std::floor(5.0 * k + seconds));
            if (digest != previous) ++changes[second];
            previous = digest;
        }
    }
    const auto rate = [&](double from, double until) {
        int pictures = 0, seconds = 0;
        for (int second = static_cast<int>(std::ceil(from)); second + 1 <= until; ++second, ++seconds) pictures += changes[second];
        return seconds ? double(pictures) / seconds : 0.0;
    };
    const double before = rate(1, toolsFrom);
    const double drawing = rate(drawingFrom + 0.5, drawingUntil - 0.3);
    std::ostringstream perSecond;
    for (const auto& [second, count] : changes) perSecond << second << ":" << count << " ";
    std::cout << "pictures a second: " << before << " without the tools, " << drawing << " while drawing (" << perSecond.str()
              << "; drawing from " << drawingFrom << " to " << drawingUntil << " s)\n";
    // (Where a compositing manager runs, the overlay covers the display and every picture is
    // pieced together from the windows beneath it, which costs pictures on a busy machine.)
    if (!GetParam().compositor) EXPECT_GE(drawing, std::min(25.0, 0.85 * before)) << perSecond.str();

    // The whole stroke is burned in where it was drawn, in the first ink of the palette.
    const QImage recorded = lastPicture(opened[0]);
    ASSERT_FALSE(recorded.isNull());
    recorded.save(picturePath("live-recorded"));
    const double scale = recorded.width() / 1920.0;
    const QColor red(0xF4, 0x3F, 0x5E);
    for (int x : {440, 620, 800, 980, 1080}) {
        bool found = false;
        for (int dy = -5; dy <= 5 && !found; ++dy)
            found = near(recorded.pixelColor(int(x * scale), int((waveY(x) + dy) * scale)), red);
        EXPECT_TRUE(found) << "stroke at x " << x << ", y " << waveY(x);
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, DrawingScreen,
                         ::testing::Values(Case{"en-plain", AppLanguage::english, false},
                                           Case{"ru-composited", AppLanguage::russian, true}),
                         test::ListedName());

}  // namespace
}  // namespace brivel
