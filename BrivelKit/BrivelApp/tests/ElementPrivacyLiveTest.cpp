// Element privacy on a real desktop: a small accessible application (blue name
// field, red-on-green secret field), and a GTK form (zenity) styled the same
// way, under the test environment's X server and accessibility bus. The secret
// field is picked through the tracker and a real screen take is recorded while
// the application's window moves and while it stands still; every written frame
// of every chunk is decoded and checked.

#include "Recorder/ElementPrivacyTracker.h"

#include "Foundation/FileLog.h"
#include "Platform/ElementAccessibilityLive.h"
#include "Platform/SyntheticCameraDevice.h"
#include "Platform/tests/MediaInspection.h"
#include "Recorder/ScreenCaptureSourceFactory.h"
#include "Recorder/ScreenTrackRecorderLive.h"

#include "Project/ProjectStore.h"
#include "Recorder/CameraSessionHub.h"
#include "SessionControl/SessionHandleLive.h"

#include "EventLoopWait.h"
#include "privacy-target/PrivacyTargetApp.h"
#include "tracks/ChunkReports.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <csignal>
#include <unistd.h>

namespace brivel {
namespace {

using namespace std::chrono_literals;

bool ready() { return std::getenv("BRIVEL_TEST_ENV") && std::getenv("DISPLAY"); }

using testing::forEachPicture;
using testing::Picture;

// Pixels of a strong, pure colour: the cores of the test application's letters.
int countPure(const Picture& p, int channel) {
    int n = 0;
    for (std::size_t i = 0; i + 2 < p.rgb.size(); i += 3) {
        bool pure = true;
        for (int c = 0; c < 3; ++c) pure = pure && (c == channel ? p.rgb[i + c] > 170 : p.rgb[i + c] < 90);
        n += pure;
    }
    return n;
}

using testing::PrivacyTargetApp;

class ElementPrivacyLive : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ready()) GTEST_SKIP() << "needs scripts/test-env";
        dir = std::filesystem::temp_directory_path() / ("element-privacy-" + std::to_string(getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};

TEST_F(ElementPrivacyLive, APickedFieldIsBlurredInEveryFrameWhileItMovesUnderAnotherWindow) {
    PrivacyTargetApp form({"--x", "200", "--y", "200"});
    ASSERT_GT(form.pid, 0) << "the test application did not start";
    PrivacyTargetApp cover({"--cover", "--x", "440", "--y", "280", "--width", "300", "--height", "200"});
    ASSERT_GT(cover.pid, 0);

    auto tracker = std::make_shared<ElementPrivacyTracker>();
    ASSERT_TRUE(tracker->isAccessibilityAvailable());
    // The secret field lies at (240, 312) 300x48 on the desktop; its right part is under the cover.
    const auto picked = tracker->candidate({300, 336}, true);
    ASSERT_TRUE(picked) << "no element under the secret field";
    EXPECT_EQ(picked->pid, form.pid);
    EXPECT_EQ(picked->selectedRect, (Rect{240, 312, 300, 48}));
    ASSERT_EQ(tracker->toggle(*picked), ElementPrivacyTracker::ToggleResult::added);

    const CaptureDesktopRect desktop{0, 0, 1920, 1080};
    std::optional<std::vector<PrivacyRegion>> answer;
    for (int i = 0; i < 200 && !answer; ++i) {
        answer = tracker->regions(desktop, std::nullopt, std::nullopt);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->size(), 1u);
    EXPECT_NEAR(answer->front().x * 1920, 240, 1);
    EXPECT_LT((answer->front().x + answer->front().width) * 1920, 441) << "the covered part is cut away";

    auto factory = std::make_shared<ScreenCaptureSourceFactory>(std::nullopt, CapturePrivacyPolicy{},
                                                                std::string(FileLog::applicationId));
    const LiveCaptureSource source = factory->resolve();
    RecordingConfiguration configuration;
    const Dimensions size =
        configuration.dimensions(source.widthInPoints, source.heightInPoints, source.backingScaleFactor);
    testing::ChunkReports reports;
    ScreenTrackRecorderLive screen(factory, configuration, size);
    screen.setChunkReporter(reports.reporter());
    screen.setHealthReporter(reports.healthReporter());
    screen.setElementPrivacyProvider(tracker);
    screen.start(dir / "screen.mp4");
    for (int step = 0; step < 24; ++step) {  // 3 s, the field sliding right under the cover and back
        const int x = 200 + (step < 12 ? step : 24 - step) * 12;
        form.moveTo(x, 200);
        std::this_thread::sleep_for(125ms);
    }
    screen.stop({});

    int frames = 0;
    int withBlue = 0;
    forEachPicture(dir / "screen.mp4", [&](const Picture& p) {
        ++frames;
        EXPECT_EQ(countPure(p, 0), 0) << "red letters of the secret field readable at " << p.time << " s";
        if (countPure(p, 2) > 50) ++withBlue;
    });
    EXPECT_GT(frames, 30);
    EXPECT_EQ(withBlue, frames) << "the name field, not picked, stays sharp";
}

void spin(int ms) {
    waitFor([] { return false; }, ms);
}

QString run(const QString& program, const QStringList& arguments, int* status = nullptr) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(30000);
    if (status) *status = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The test application's secret field on the bus.
AccessibleRef findSecret(ElementAccessibility& ax, qint64 pid) {
    const std::function<AccessibleRef(const AccessibleRef&, int)> find = [&](const AccessibleRef& e,
                                                                             int depth) -> AccessibleRef {
        if (!e || depth > 16) return nullptr;
        if (ax.roleName(e) == "text" && ax.name(e) == "Secret") return e;
        for (const AccessibleRef& child : ax.children(e))
            if (AccessibleRef found = find(child, depth + 1)) return found;
        return nullptr;
    };
    AccessibleRef secret;
    for (int i = 0; i < 100 && !secret; ++i) {
        secret = find(ax.application(static_cast<std::int32_t>(pid)), 0);
        if (!secret) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return secret;
}

// A busy application that does not answer in time: its element's states and place are failed
// reads, never an element that is hidden or gone (that would leave it sharp in the recording).
// Also when it wakes up just after a question timed out and answers the next one in time.
TEST_F(ElementPrivacyLive, AReadThatABusyApplicationDoesNotAnswerInTimeIsAFailureNotAHiddenOrGoneElement) {
    PrivacyTargetApp form({"--x", "200", "--y", "200"});
    ASSERT_GT(form.pid, 0) << "the test application did not start";
    auto ax = makeElementAccessibilityLive();
    const AccessibleRef secret = findSecret(*ax, form.pid);
    ASSERT_TRUE(secret) << "no secret field on the bus";
    ElementAccessibility::callFailed() = false;
    ASSERT_FALSE(ax->isHidden(secret));
    ASSERT_TRUE(ax->frame(secret));
    ASSERT_FALSE(ElementAccessibility::callFailed());
    // Past the grace an application just met on the bus is given to answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(ElementAccessibilityLive::startupTimeoutMs + 200));

    // Stopped while it is asked, and woken never or around the time-out: the reads are answered in
    // time, or they are failed reads. Nothing is hidden, and nothing is without a place.
    const int timeout = ElementAccessibilityLive::messageTimeoutMs;
    for (const int wakesAfter : {-1, timeout + 5, timeout + 15, timeout + 25, timeout + 35}) {
        SCOPED_TRACE(wakesAfter < 0 ? std::string("never answers") : "wakes after " + std::to_string(wakesAfter) + " ms");
        const auto read = [&](auto question) {
            ::kill(form.pid, SIGSTOP);
            std::thread wake;
            if (wakesAfter >= 0)
                wake = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(wakesAfter));
                    ::kill(form.pid, SIGCONT);
                });
            const auto answer = question();
            const bool failed = std::exchange(ElementAccessibility::callFailed(), false);
            if (wake.joinable()) wake.join();
            ::kill(form.pid, SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // it answers what was left
            return std::pair{answer, failed};
        };
        const auto [hidden, failedState] = read([&] { return ax->isHidden(secret); });
        EXPECT_FALSE(hidden) << "a read of its states answered late is no word that it is hidden";
        const auto [frame, failedFrame] = read([&] { return ax->frame(secret); });
        EXPECT_TRUE(frame || failedFrame) << "a read of its place answered late is no word that it is gone";
        if (wakesAfter < 0) {
            EXPECT_TRUE(failedState);
            EXPECT_TRUE(failedFrame);
        }
    }
}

// The session-wide "org.a11y.Status.IsEnabled" of the accessibility bus: read, or set first.
bool sessionAccessibilitySwitch(std::optional<bool> set = std::nullopt) {
    const QStringList bus{"--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus"};
    if (set)
        run(QStringLiteral("dbus-send"), bus + QStringList{"org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                                                           "string:IsEnabled", *set ? "variant:boolean:true" : "variant:boolean:false"});
    const QString reply = run(QStringLiteral("dbus-send"), bus + QStringList{"org.freedesktop.DBus.Properties.Get",
                                                                             "string:org.a11y.Status", "string:IsEnabled"});
    return reply.trimmed().endsWith(QStringLiteral("true"));
}

// A pick turns the session's accessibility switch on, so that applications expose their content;
// the end of picking gives back what was there (off, or on when it was on before), and so does the
// end of the process when picking never ended.
TEST_F(ElementPrivacyLive, APickTurnsTheSessionsAccessibilitySwitchOnAndTheEndOfPickingGivesItBack) {
    PrivacyTargetApp form({"--x", "200", "--y", "200"});
    ASSERT_GT(form.pid, 0) << "the test application did not start";
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "on before" : "off before");
        ASSERT_EQ(sessionAccessibilitySwitch(before), before);
        ElementPrivacyTracker tracker;
        std::optional<ElementPrivacyTracker::Anchor> picked;
        waitFor([&] { return (picked = tracker.candidate({300, 336}, false)).has_value(); }, 10000);
        ASSERT_TRUE(picked) << "no element under the secret field";
        EXPECT_TRUE(sessionAccessibilitySwitch()) << "on while picking";
        tracker.endContentExposure();
        EXPECT_EQ(sessionAccessibilitySwitch(), before) << "given back at the end of picking";
    }

    ASSERT_FALSE(sessionAccessibilitySwitch(false));
    QProcess picker;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BRIVEL_PICK_AND_EXIT"), QString::number(form.pid));
    picker.setProcessEnvironment(env);
    picker.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=ElementPrivacyLive.PicksAndExitsWhileStillPicking")});
    ASSERT_TRUE(picker.waitForFinished(30000));
    EXPECT_EQ(picker.exitCode(), 3) << picker.readAll().toStdString();
    EXPECT_FALSE(sessionAccessibilitySwitch()) << "given back as the process that turned it on exits";
}

// The process of the test above that exits while it still picks (only when that test starts it).
TEST_F(ElementPrivacyLive, PicksAndExitsWhileStillPicking) {
    if (qEnvironmentVariableIsEmpty("BRIVEL_PICK_AND_EXIT")) GTEST_SKIP() << "started by the test above";
    ElementPrivacyTracker tracker;
    std::optional<ElementPrivacyTracker::Anchor> picked;
    waitFor([&] { return (picked = tracker.candidate({300, 336}, false)).has_value(); }, 10000);
    if (!picked || !sessionAccessibilitySwitch()) std::exit(1);
    std::exit(3);
}

// The frame of the first element of the application with the role (and the name, when one is
// given), depth first.
std::optional<Rect> findField(ElementAccessibility& ax, const AccessibleRef& root, const std::string& role,
                              const std::string& name, int depth = 0) {
    if (!root || depth > 16) return std::nullopt;
    if (ax.roleName(root) == role && (name.empty() || ax.name(root) == name)) {
        if (auto f = ax.frame(root)) return Rect{f->x, f->y, f->width, f->height};
    }
    for (const AccessibleRef& child : ax.children(root))
        if (auto found = findField(ax, child, role, name, depth + 1)) return found;
    return std::nullopt;
}

// A form of another program whose secret field shows red on green and whose other field blue
// on green: the Qt test application (its Qt Quick form, or its Qt Widgets form in a plain
// top-level widget, which the bus shows as a filler rather than a window), or zenity's GTK form
// with a style sheet of its own (the focused name field blue, the password's dots red).
struct FormCase {
    const char* name;
    bool gtk;
    bool widgets = false;
};

class ElementPrivacyTake : public ::testing::TestWithParam<FormCase> {
protected:
    void SetUp() override {
        if (!ready()) GTEST_SKIP() << "needs scripts/test-env";
        ASSERT_TRUE(folder.isValid());
    }
    void TearDown() override {
        if (form.state() == QProcess::NotRunning) return;
        form.terminate();
        if (!form.waitForFinished(3000)) form.kill();
    }

    // Starts the form with its client area's top-left corner near (x, y); its window's id.
    QString startForm(int x, int y) {
        if (GetParam().gtk) {
            QDir(folder.path()).mkpath(QStringLiteral("config/gtk-3.0"));
            QFile css(folder.filePath(QStringLiteral("config/gtk-3.0/gtk.css")));
            EXPECT_TRUE(css.open(QIODevice::WriteOnly));
            css.write("entry { color: #ff0000; background: #00ff00; font: 28px sans; }\n"
                      "entry:focus { color: #0000ff; }\n");
            css.close();
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
            form.setProcessEnvironment(env);
            form.start(QStringLiteral("zenity"), {"--forms", "--title=Account", "--add-entry=Name", "--add-password=Secret"});
        } else {
            QStringList arguments{"--x", QString::number(x), "--y", QString::number(y)};
            if (GetParam().widgets) arguments << QStringLiteral("--widgets");
            form.start(QStringLiteral(BRIVEL_PRIVACY_TARGET_APP), arguments);
        }
        if (!form.waitForStarted()) return {};
        QString window;
        // A search fails outright when a window goes away while it walks the tree (as the form's
        // first, passing window does as it starts), so the window is kept once found: the wait asks
        // once more as it ends. On two busy cores the form takes up to 5 s to show, now and then more.
        waitFor([&] {
            if (window.isEmpty())
                window = run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--pid", QString::number(form.processId())})
                             .split('\n').value(0).trimmed();
            return !window.isEmpty();
        }, 30000);
        if (window.isEmpty()) return {};
        spin(500);
        moveForm(window, x, y);
        if (GetParam().gtk) {
            // Dots in the secret field, letters in the name field, which keeps the focus. Typed as
            // a user types, into the focused window: GTK takes no keys sent to a window directly.
            run(QStringLiteral("xdotool"), {"windowactivate", "--sync", window});
            run(QStringLiteral("xdotool"), {"key", "Tab"});
            run(QStringLiteral("xdotool"), {"type", "MMMMMMMM"});
            run(QStringLiteral("xdotool"), {"key", "shift+Tab"});
            run(QStringLiteral("xdotool"), {"type", "WWWWWWW"});
            spin(300);
        }
        return window;
    }
    void moveForm(const QString& window, int x, int y) {
        run(QStringLiteral("xdotool"), {"windowmove", window, QString::number(x), QString::number(y)});
    }

    QTemporaryDir folder;
    QProcess form;
};

TEST_P(ElementPrivacyTake, APickedFieldIsBlurredInEveryFrameOfEveryChunkWhileItsWindowMovesAndStandsStill) {
    const QString window = startForm(200, 200);
    ASSERT_FALSE(window.isEmpty()) << "the form did not appear";

    auto accessibility = makeElementAccessibilityLive();
    ElementPrivacyTracker::Dependencies d;
    d.accessibility = accessibility;
    auto tracker = std::make_shared<ElementPrivacyTracker>(d);
    ASSERT_TRUE(tracker->isAccessibilityAvailable());
    // The form puts its tree on the bus some time after its window shows (later on a busy machine).
    std::optional<Rect> secret;
    waitFor([&] {
        secret = findField(*accessibility, accessibility->application(static_cast<std::int32_t>(form.processId())),
                           GetParam().gtk ? "password text" : "text", GetParam().gtk ? "" : "Secret");
        return secret.has_value();
    }, 10000);
    ASSERT_TRUE(secret) << "no secret field on the bus";
    // Clicked again, as a user would, when a look-up on a busy machine found nothing the first time.
    std::optional<ElementPrivacyTracker::Anchor> picked;
    waitFor([&] {
        picked = tracker->candidate({secret->midX(), secret->midY()}, true);
        return picked.has_value();
    }, 10000);
    ASSERT_TRUE(picked) << "the secret field cannot be picked";
    EXPECT_EQ(picked->selectedRect, *secret);
    ASSERT_EQ(tracker->toggle(*picked), ElementPrivacyTracker::ToggleResult::added);

    RecordingConfiguration configuration;
    configuration.preset = QualityPreset::p720;
    configuration.captureMic = true;
    // A take without a camera still goes through the process's camera hub.
    CameraSessionHubLive cameras{std::make_shared<SyntheticCameraProvider>(std::make_shared<SyntheticCameraDevice>())};
    SessionHandleLive::Dependencies dependencies = SessionHandleLive::liveDependencies(cameras);
    SessionHandleLive handle(configuration, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                             nullptr, nullptr, dependencies);
    const std::filesystem::path package =
        std::filesystem::path(folder.path().toStdString()) / "20261213-120000-5e5e5e5e.brivelproj";
    bool started = false;
    std::exception_ptr failure;
    handle.setElementPrivacyProvider(tracker, [] {});
    handle.start(package, {}, [&](std::exception_ptr f) {
        failure = f;
        started = true;
    });
    ASSERT_TRUE(waitFor([&] { return started; }, 20000));
    ASSERT_FALSE(failure);

    spin(2500);  // standing still
    for (int step = 0; step < 30; ++step) {  // 3 s on the move, down and right and back
        const int offset = (step < 15 ? step : 30 - step) * 14;
        moveForm(window, 200 + offset, 200 + offset / 2);
        spin(100);
    }
    spin(2500);  // still again
    bool stopped = false;
    std::optional<std::filesystem::path> url;
    handle.stop([&](std::optional<std::filesystem::path> u, std::exception_ptr f) {
        url = u;
        failure = f;
        stopped = true;
    });
    ASSERT_TRUE(waitFor([&] { return stopped; }, 20000));
    ASSERT_FALSE(failure);
    ASSERT_EQ(url, package);

    std::vector<std::filesystem::path> chunks;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(package))
        if (entry.path().extension() == ".mp4" && entry.path().filename().string().find("screen") != std::string::npos)
            chunks.push_back(entry.path());
    std::sort(chunks.begin(), chunks.end());
    ASSERT_GE(chunks.size(), 2u);
    int frames = 0;
    for (const auto& chunk : chunks) {
        int sharp = 0;
        int readable = 0;
        const int decoded = forEachPicture(chunk, [&](const Picture& p) {
            sharp += countPure(p, 0) > 0;
            readable += countPure(p, 2) > 30;
        });
        EXPECT_EQ(sharp, 0) << chunk.filename() << ": the secret field readable in " << sharp << " of " << decoded;
        EXPECT_EQ(readable, decoded) << chunk.filename() << ": the other field, not picked, stays sharp";
        frames += decoded;
    }
    EXPECT_GE(frames, 30) << "pictures of the moving window were dropped";  // a still screen is written only now and then

    int status = -1;
    const QString report = run(QStringLiteral(BRIVEL_TOOL), {"check", QString::fromStdString(package.string())}, &status);
    EXPECT_EQ(status, 0) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("verdict: OK"))) << report.toStdString();
}

// A GTK application answers on a connection of its own to each reader. Asked from the
// accessibility thread while the main thread runs its event loop the whole time (as the GUI
// thread does), the answers keep coming and the process lives: no code of the accessibility
// library runs on the main thread beside that thread's.
TEST_F(ElementPrivacyLive, AGtkFormIsReadOverAndOverWhileTheMainThreadRunsItsLoop) {
    QProcess form;
    form.start(QStringLiteral("zenity"), {"--forms", "--title=Account", "--add-entry=Name", "--add-password=Secret"});
    ASSERT_TRUE(form.waitForStarted());
    auto ax = makeElementAccessibilityLive();
    std::optional<Rect> secret;
    waitFor([&] {
        secret = findField(*ax, ax->application(static_cast<std::int32_t>(form.processId())), "password text", "");
        return secret.has_value();
    }, 20000);
    ASSERT_TRUE(secret) << "no secret field on the bus";

    std::atomic<bool> done = false;
    std::atomic<int> reads = 0;
    std::atomic<int> found = 0;
    std::thread reader([&] {
        const auto until = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < until) {
            const AccessibleRef app = ax->application(static_cast<std::int32_t>(form.processId()));
            found += findField(*ax, app, "password text", "") == secret;
            ++reads;
        }
        done = true;
    });
    waitFor([&] { return done.load(); }, 30000);
    reader.join();
    form.terminate();
    if (!form.waitForFinished(3000)) form.kill();
    EXPECT_GT(reads.load(), 5);
    EXPECT_EQ(found.load(), reads.load()) << "the field was not found in every read";
}

INSTANTIATE_TEST_SUITE_P(Forms, ElementPrivacyTake,
                         ::testing::Values(FormCase{"Qt", false}, FormCase{"QtWidgets", false, true}, FormCase{"GTK", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace brivel

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
