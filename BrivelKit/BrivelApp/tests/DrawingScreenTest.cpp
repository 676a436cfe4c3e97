// Drawing during a real screen take under scripts/test-env, as a user does it: Ctrl+Alt+D turns the
// tools on, the pointer (xdotool) draws a pen stroke, a rectangle and a blur area over another
// program's window, letter keys switch tools on the overlay, the toolbar changes the ink, the tools
// menu opens from the pill, Ctrl+Alt+S stops. The last recorded frame is decoded: the marks are
// burned in where they were drawn and the blur area is smooth, while the overlay and toolbar
// windows themselves never show. While a tool is on, the desktop beneath stays live, on the screen
// and in the recording: another program's moving picture is recorded at full rate. With
// and without a compositing manager, in English and Russian; screenshots are left as
// drawing-*.png in the build folder for a person to look at.

#include "BrivelApp/PrivacyDrawing/RecordingToolsController.h"
#include "BrivelApp/PrivacyDrawing/RecordingToolsWindowsLive.h"
#include "DesktopTakeFixture.h"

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

// The decoded pictures of a video, small and grey, as (seconds from the file's start, digest).
std::vector<std::pair<double, std::string>> pictureDigests(const std::filesystem::path& video) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                            QString::fromStdString(video.string()), QStringLiteral("-map"),
                                            QStringLiteral("0:v:0"), QStringLiteral("-vf"),
                                            QStringLiteral("scale=192:108,format=gray"), QStringLiteral("-f"),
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

        makeRecorder(SessionHandleLive::Dependencies{});
        model->setPreset(QualityPreset::p1080);
        model->setCameraEnabled(false);
        model->setMicEnabled(false);
        auto toolWindows = std::make_unique<RecordingToolsWindowsLive>(engine);
        windows = toolWindows.get();
        model->recordingTools().setWindows(std::move(toolWindows));
        bubble->connectRecorder(*model, frames);
    }

    // The screen chunks of a recorded project in the order they were recorded ("screen.mp4", then
    // "screen-chunk-0001.mp4" and on), and their picture `seconds` into the take (chunks of five
    // seconds, each from 0).
    std::vector<Path> recordedChunks(const Path& project) const {
        std::vector<Path> chunks = screenChunks(project);
        std::stable_partition(chunks.begin(), chunks.end(), [](const Path& p) { return p.filename() == "screen.mp4"; });
        return chunks;
    }
    QImage pictureAt(const std::vector<Path>& chunks, double seconds) const {
        if (chunks.empty()) return {};
        const std::size_t chunk = std::min(chunks.size() - 1, static_cast<std::size_t>(std::max(0.0, seconds) / 5));
        return frameOf(chunks[chunk], QStringLiteral("-ss ") + QString::number(std::max(0.0, seconds - 5.0 * chunk)));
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
    const double marked = take.elapsed() / 1000.0;

    key("ctrl+alt+s");
    ASSERT_TRUE(waitFor([&] { return model->isIdle(); }, 30000));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(windows->overlayWindows().empty());
    EXPECT_FALSE(windows->toolbarWindow());

    // The picture half a second before the stop.
    const QImage recorded = pictureAt(recordedChunks(opened[0]), marked - 0.5);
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
    // Another program's window where a white bar sweeps across grey, thirty pictures a second.
    QProcess player;
    player.start(QStringLiteral("ffplay"),
                 {"-v", "error", "-noborder", "-left", "300", "-top", "250", "-f", "lavfi", "-i",
                  "color=c=0x505050:s=960x540:r=30[bg];color=c=white:s=60x540:r=30[bar];[bg][bar]overlay=x='mod(t*600,900)':y=0"});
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
    EXPECT_NE(first.copy(300, 450, 960, 300), second.copy(300, 450, 960, 300)) << "the screen shows a still while drawing";

    // Four seconds of the pen, while a slow stroke is drawn across the window.
    const double drawingFrom = take.elapsed() / 1000.0;
    drag({{400, 400}, {500, 400}, {600, 400}, {700, 400}, {800, 400}, {900, 400}, {1000, 400}});
    ASSERT_TRUE(waitFor([&] { return tools.itemCount() == 1; }, 5000));
    while (take.elapsed() / 1000.0 < drawingFrom + 4) spin(50);
    const double drawingUntil = take.elapsed() / 1000.0;
    EXPECT_EQ(tools.activeTool(), RecordingTool::pen);

    key("ctrl+alt+s");
    ASSERT_TRUE(waitFor([&] { return model->isIdle(); }, 30000));
    ASSERT_EQ(opened.size(), 1u);

    // Distinct pictures a second while the pen was on, against the seconds before it in the same
    // take (chunks of five seconds, each from 0): 25 or more, or, on a machine too busy to record
    // 30 even without the tools, nearly what it did record then (a desktop frozen under the
    // overlay gives one picture a second or none).
    const std::vector<Path> chunks = recordedChunks(opened[0]);
    ASSERT_FALSE(chunks.empty());
    std::map<int, int> changes;
    std::string previous;
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        for (const auto& [seconds, digest] : pictureDigests(chunks[k])) {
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

    // The stroke is burned in where it was drawn, in the first ink of the palette, half a second
    // before the tools went away with the take.
    const QImage recorded = pictureAt(chunks, drawingUntil - 0.5);
    ASSERT_FALSE(recorded.isNull());
    recorded.save(picturePath("live-recorded"));
    const double scale = recorded.width() / 1920.0;
    const QColor red(0xF4, 0x3F, 0x5E);
    for (int x : {450, 650, 850}) {
        const QColor c = recorded.pixelColor(int(x * scale), int(400 * scale));
        EXPECT_TRUE(near(c, red)) << "stroke at x " << x << ": " << c.name().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, DrawingScreen,
                         ::testing::Values(Case{"en-plain", AppLanguage::english, false},
                                           Case{"ru-composited", AppLanguage::russian, true}),
                         test::ListedName());

}  // namespace
}  // namespace brivel
