// The editor's playback on a generated chunked project: a 1080p30 screen with a frame
// counter and a white flash every 2 s, a 720p camera with the same flashes, and a
// microphone with a 20 ms beep at the same times. Offscreen, with the null sound output
// (the player's clock when no device is used). Prints: opening to the first picture
// (cold and warm, 20 s and a 10-minute project), precise seeks,
// 60 Hz scrubbing with coalescing, play to the first moving picture from 18 paused places
// (after a seek, after scrubbing, at 0, at a cut, after making a cut, right after opening)
// and from 28 right after an edit (a cut, its undo and redo, a zoom change, a camera style
// change, a privacy region, a trim), each play slower than 60 ms with the moments of its
// steps (as the player tells them) and the load average, pictures shown per second with zoom, two privacy
// regions, the cursor and the camera bubble, how far each picture is from the sound
// clock when it shows (screen and camera, first and last seconds: drift), the pictures
// after a cut, and how long the GUI thread went without handling events: the most it ran
// meanwhile (the player's own work), and the longest gap beside that of a bare thread that
// only sleeps, measured in the same run (what the machine's load does to any thread), and
// what the GUI thread was doing in its longest stretches (its sampled stacks; all of them
// with the argument "stacks"). With the argument "long", the 10-minute project is then
// played through for the drift; with "window", the preview is shown in a real window
// (run under scripts/test-env).
#include "Playback/PlaybackLive.h"
#include "BenchThreads.h"
#include "GuiStretchSampler.h"

#include "BrivelApp/AppCore/StallMeter.h"
#include "BrivelApp/Editor/AudioOutputNull.h"
#include "BrivelApp/Editor/EditorScreenModel.h"
#include "BrivelApp/Editor/EditorWindowModel.h"
#include "EditorServicesFakes.h"
#include "Playback/PlaybackPhaseObserver.h"
#include "BrivelApp/Editor/PreviewCanvas.h"

#include "EditModel/CursorTimeline.h"
#include "Foundation/FileLog.h"
#include "Project/ProjectStore.h"
#include "RenderEngine/VideoEncoder.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <ctime>
#include <mutex>
#include <random>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>

using namespace brivel;

namespace {

constexpr int chunkSeconds = 5;
constexpr int fps = 30;

QImage frameImage(int index, int width, int height) {
    const bool flash = index % (2 * fps) == 0;
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(flash ? Qt::white : QColor(30, 60, 90));
    QPainter painter(&image);
    painter.fillRect(width / 4, height / 4, width / 2, height / 2, QColor((index * 7) % 255, 120, 200));
    for (int bit = 0; bit < 16; ++bit)  // the frame counter, as blocks
        painter.fillRect(bit * 24, 0, 24, 24, (index >> bit) & 1 ? Qt::white : Qt::black);
    return image;
}

void writeChunks(const std::filesystem::path& package, const std::string& role, int chunks, int width, int height,
                 std::vector<MediaChunkDescriptor>& descriptors) {
    for (int c = 0; c < chunks; ++c) {
        const std::string name = "media/" + role + "-" + std::to_string(c) + ".mp4";
        VideoEncoderSettings settings;
        settings.width = width;
        settings.height = height;
        settings.fps = fps;
        settings.bitrate = height >= 1080 ? 8'000'000 : 4'000'000;
        settings.preset = "ultrafast";
        settings.keyFrameIntervalSeconds = 2;
        std::filesystem::create_directories(package / "media");
        auto encoder = VideoEncoderLive::open(package / name, settings);
        for (int i = 0; i < chunkSeconds * fps; ++i)
            encoder->encode(frameImage(c * chunkSeconds * fps + i, width, height), double(i) / fps);
        encoder->finish();
        descriptors.push_back({name, c, double(c * chunkSeconds), double((c + 1) * chunkSeconds), double(chunkSeconds),
                               MediaChunkState::sealed});
    }
}

void writeMicrophone(const std::filesystem::path& package, int chunks, std::vector<MediaChunkDescriptor>& descriptors) {
    for (int c = 0; c < chunks; ++c) {
        const std::string name = "media/mic-" + std::to_string(c) + ".m4a";
        // A 20 ms 1 kHz beep at every even second of the session.
        const std::string command =
            "ffmpeg -loglevel error -y -f lavfi -i \"aevalsrc='if(lt(mod(t+" + std::to_string(c * chunkSeconds) +
            ",2),0.02),0.5*sin(2*PI*1000*t),0)':s=48000:d=" + std::to_string(chunkSeconds) + "\" -c:a aac '" +
            (package / name).string() + "'";
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "playback_bench: ffmpeg failed\n");
        descriptors.push_back({name, c, double(c * chunkSeconds), double((c + 1) * chunkSeconds), double(chunkSeconds),
                               MediaChunkState::sealed});
    }
}

// A project of `chunks` chunks per track; with `reuse`, every chunk after the first few is a
// hard link of an earlier one (opening cost depends on the chunk count, not on the pixels).
std::filesystem::path makeProject(const std::filesystem::path& folder, const std::string& name, int chunks) {
    const std::filesystem::path package = folder / (name + ".brivelproj");
    ProjectManifest manifest = ProjectManifest::standard(chunks * chunkSeconds, 1920, 1080, fps, true, true, true,
                                                         "2026-01-01T00:00:00Z", std::nullopt, std::nullopt,
                                                         std::nullopt, std::nullopt, {}, RecordingMode::screen,
                                                         std::nullopt);
    std::vector<MediaChunkDescriptor> screen, camera, mic;
    const int made = std::min(chunks, 4);
    writeChunks(package, "screen", made, 1920, 1080, screen);
    writeChunks(package, "camera", made, 1280, 720, camera);
    writeMicrophone(package, made, mic);
    for (int c = made; c < chunks; ++c) {
        for (auto* list : {&screen, &camera, &mic}) {
            MediaChunkDescriptor d = (*list)[static_cast<std::size_t>(c % made)];
            const std::string linked = d.relativePath.substr(0, d.relativePath.find('-')) + "-" + std::to_string(c) +
                                       std::filesystem::path(d.relativePath).extension().string();
            std::filesystem::create_hard_link(package / d.relativePath, package / linked);
            d.relativePath = linked;
            d.sequence = c;
            d.sessionStart = c * chunkSeconds;
            d.sessionEnd = (c + 1) * chunkSeconds;
            list->push_back(d);
        }
    }
    manifest.mediaTracks = std::vector<MediaTrackDescriptor>{
        {MediaTrackRole::screen, screen}, {MediaTrackRole::camera, camera}, {MediaTrackRole::microphone, mic}};
    std::vector<CursorEvent> events;
    for (int i = 0; i < chunks * chunkSeconds * 10; ++i)
        events.push_back({i / 10.0, 0.5 + 0.3 * std::sin(i / 20.0), 0.5 + 0.3 * std::cos(i / 20.0),
                          i % 30 == 0 ? CursorEventType::down : CursorEventType::move});
    ProjectStore store;
    store.create(package, manifest, CameraLayer{}, CursorLayer{}, std::nullopt);
    store.saveCursorTimeline(CursorTimeline(events), package);
    return package;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return NAN;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(std::min<double>(values.size() - 1, std::ceil(p * values.size()) - 1))];
}

// Runs the event loop until `done` or `seconds`. It waits for events as an application's
// loop does (a loop that never sleeps is always runnable, and the scheduler makes such a
// thread wait behind every thread that wakes).
bool spin(const std::function<bool()>& done, double seconds) {
    QElapsedTimer timer;
    timer.start();
    QTimer wake;  // looks at `done` at least every 2 ms
    wake.start(2);
    while (!done() && timer.elapsed() < seconds * 1000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// Times every event the GUI thread handles; keeps the slowest, by receiver and event type,
// with what of its time the thread ran and waited for a CPU.
class TimedApplication : public QGuiApplication {
public:
    using QGuiApplication::QGuiApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (++depth > 1) {  // an event handled inside another counts in the outer one
            const bool handled = QGuiApplication::notify(receiver, event);
            --depth;
            return handled;
        }
        const std::int64_t start = steadyNs();
        const std::pair<std::int64_t, std::int64_t> before = account.now();
        const std::pair<double, double> cpuBefore = userAndSystemMs();
        const int type = event->type();
        std::string name = receiver ? receiver->metaObject()->className() : "?";
        if (const auto* timer = qobject_cast<const QTimer*>(receiver))
            name += " every " + std::to_string(timer->interval()) + " ms";
        const bool handled = QGuiApplication::notify(receiver, event);
        --depth;
        const double ms = (steadyNs() - start) / 1e6;
        if (ms > slowest.milliseconds) {
            const std::pair<std::int64_t, std::int64_t> after = account.now();
            const std::pair<double, double> cpuAfter = userAndSystemMs();
            slowest = {ms, (after.first - before.first) / 1e6, (after.second - before.second) / 1e6};
            slowestUserMs = cpuAfter.first - cpuBefore.first;
            slowestSystemMs = cpuAfter.second - cpuBefore.second;
            slowestName = name + " event " + std::to_string(type);
        }
        return handled;
    }
    // The calling thread's processor time so far in user space and in the kernel.
    static std::pair<double, double> userAndSystemMs() {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
        return {ms(usage.ru_utime), ms(usage.ru_stime)};
    }
    StallMeter::Stall slowest;
    double slowestUserMs = 0;
    double slowestSystemMs = 0;
    std::string slowestName;

private:
    ThreadAccount account;
    int depth = 0;
};

double openToFirstPicture(const std::filesystem::path& package) {
    QElapsedTimer timer;
    timer.start();
    EditorScreenModel page(package, std::make_shared<PlaybackLive>(), [] { return std::make_unique<AudioOutputNull>(); });
    bool shown = false;
    QObject::connect(&page, &EditorScreenModel::phaseChanged, [&] {
        if (page.player())
            QObject::connect(page.player(), &PlayerController::frameChanged, [&] { shown = true; });
    });
    page.load();
    spin([&] { return shown || page.phase() == EditorScreenModel::Phase::failed; }, 60);
    if (!shown) std::printf("playback_bench: %s did not open: %s\n", package.filename().c_str(), qPrintable(page.message()));
    return shown ? timer.nsecsElapsed() / 1e6 : NAN;
}

// The moments one play reaches its steps, as the player tells them (the first of each).
class PlayPhases final : public PlaybackPhaseObserver {
public:
    void reached(Phase phase) override {
        std::int64_t unset = 0;
        at[static_cast<std::size_t>(phase)].compare_exchange_strong(unset, steadyNs());
    }
    void clear() {
        for (std::atomic<std::int64_t>& moment : at) moment = 0;
    }
    // Milliseconds from `start` to the step; NAN when it was not reached.
    double after(Phase phase, std::int64_t start) const {
        const std::int64_t moment = at[static_cast<std::size_t>(phase)];
        return moment ? (moment - start) / 1e6 : NAN;
    }

private:
    std::array<std::atomic<std::int64_t>, phaseCount> at{};
};

// A play slower than this explains itself: one line with its steps, printed after the figures.
constexpr double slowPlayMs = 60;

double loadAverage() {
    double load = NAN;
    return getloadavg(&load, 1) == 1 ? load : NAN;
}

// Plays from where the player is paused and returns the milliseconds until a picture after
// that position shows (the first motion the user sees), then pauses again. A play slower
// than slowPlayMs adds the moments of its steps to `slowPlays`, named `kind`.
double playToMotion(PlayerController& player, const EditorViewModel& model, const std::string& kind,
                    std::vector<std::string>& slowPlays) {
    static const auto phases = std::make_shared<PlayPhases>();
    player.setPhaseObserver(phases);
    phases->clear();
    const double from = model.playheadEdited();
    bool moved = false;
    double elapsed = NAN;
    double movedTo = NAN;
    QElapsedTimer timer;
    const QMetaObject::Connection watch = QObject::connect(&player, &PlayerController::frameChanged, [&] {
        if (!moved && player.currentFrameEdited() > from + 1e-6) {
            moved = true;
            elapsed = timer.nsecsElapsed() / 1e6;
            movedTo = player.currentFrameEdited();
        }
    });
    const std::int64_t start = steadyNs();
    timer.start();
    player.play();
    spin([&] { return moved; }, 10);
    QObject::disconnect(watch);
    player.pause();
    if (!(elapsed <= slowPlayMs)) {
        using Phase = PlaybackPhaseObserver::Phase;
        char line[512];
        std::snprintf(line, sizeof line,
                      "  slow play %s: %.0f ms; ms after Play: play() returned %.1f, worker took it %.1f, pipeline "
                      "running %.1f, first pictures read %.1f, composed %.1f, handed out %.1f, sound joined %.1f, "
                      "moving picture shown %.1f (due at %.1f); load %.1f",
                      kind.c_str(), elapsed, phases->after(Phase::playReturned, start),
                      phases->after(Phase::playTaken, start), phases->after(Phase::pipelineRunning, start),
                      phases->after(Phase::firstPicturesRead, start), phases->after(Phase::firstPictureComposed, start),
                      phases->after(Phase::firstPictureHandedOut, start), phases->after(Phase::soundJoined, start),
                      elapsed, (movedTo - from) * 1000, loadAverage());
        slowPlays.push_back(line);
    }
    return elapsed;
}

// Waits until the picture at `edited` is on show, then a little longer (a user looks before
// pressing Play).
void settleAt(PlayerController& player, double edited) {
    spin([&] { return std::abs(player.currentFrameEdited() - edited) < 1e-9; }, 10);
    spin([] { return false; }, 0.2);
}

}  // namespace

int main(int argc, char** argv) {
    // With "window", the preview is on screen in a window of its own (under scripts/test-env),
    // so the GUI thread also hands every picture to the scene graph and waits for its sync.
    const bool inWindow = argc > 1 && std::string(argv[1]) == "window";
    if (!inWindow) qputenv("QT_QPA_PLATFORM", "offscreen");
    av_log_set_level(AV_LOG_ERROR);  // the encoder's statistics are not the benchmark's output
    TimedApplication app(argc, argv);
    FileLog::setEnabled(false);
    QTemporaryDir folder;
    const std::filesystem::path root = folder.path().toStdString();
    std::printf("playback_bench: generating the fixture (1080p30 screen, 720p camera, beeping microphone)...\n");
    std::fflush(stdout);
    const std::filesystem::path project = makeProject(root, "twenty-seconds", 4);
    const std::filesystem::path tenMinutes = makeProject(root, "ten-minutes", 120);
    const std::filesystem::path oneHour = makeProject(root, "one-hour", 720);

    std::printf("open to first picture: 20 s project cold %.0f ms, warm %.0f ms\n", openToFirstPicture(project),
                openToFirstPicture(project));
    openToFirstPicture(tenMinutes);
    std::printf("open to first picture: 10-minute project warm %.0f ms (target <= 2000 ms)\n",
                openToFirstPicture(tenMinutes));
    openToFirstPicture(oneHour);
    std::printf("open to first picture: 1-hour project warm %.0f ms (target <= 3000 ms)\n", openToFirstPicture(oneHour));

    EditorScreenModel page(project, std::make_shared<PlaybackLive>(), [] { return std::make_unique<AudioOutputNull>(); });
    page.load();
    spin([&] { return page.phase() != EditorScreenModel::Phase::loading; }, 60);
    EditorViewModel& model = *page.viewModel();
    PlayerController& player = *page.player();
    // The editor's preview at a usual size: the player makes its pictures at that size too.
    PreviewCanvas canvas;
    canvas.setSize(QSizeF(960, 540));
    canvas.setEditor(&model);
    canvas.setPlayer(&player);
    std::unique_ptr<QQuickWindow> window;
    if (inWindow) {
        window = std::make_unique<QQuickWindow>();
        window->resize(960, 540);
        canvas.setParentItem(window->contentItem());
        window->show();
        std::printf("the preview is shown in a %s window (scene graph: %s)\n", qPrintable(QGuiApplication::platformName()),
                    qgetenv("QSG_RENDER_LOOP").isEmpty() ? "default render loop" : qgetenv("QSG_RENDER_LOOP").constData());
    }
    // The effects of the figure: zoom, two privacy regions, cursor, camera bubble; and one cut.
    model.createZoomRegion(1, 19);
    model.addPrivacyRegion(0.1, 0.1, 0.2, 0.2);
    model.addPrivacyRegion(0.6, 0.6, 0.2, 0.2);
    model.removeSourceRanges({{9.0, 10.0}});

    struct Shown { double requested; double edited; double clock; double at; };
    std::vector<Shown> shown;
    QElapsedTimer wall;
    wall.start();
    double lastRequest = 0;
    QObject::connect(&player, &PlayerController::frameChanged, [&] {
        shown.push_back({lastRequest, player.currentFrameEdited(), player.clockEdited(), wall.nsecsElapsed() / 1e9});
    });
    spin([&] { return !shown.empty(); }, 10);

    GuiStallMeter stalls;
    SleeperReference reference;
    bench::GuiStretchSampler sampler;  // what the GUI thread did in its long stretches
    sampler.setPhase("seeks");
    struct Phase {
        std::string name;
        StallMeter::Worst gui;
        StallMeter::Worst reference;
    };
    std::vector<Phase> phases;
    const auto endPhase = [&](const std::string& name) { phases.push_back({name, stalls.take(), reference.take()}); };
    app.slowest = {};
    // The player's own calls, made on the GUI thread outside any event.
    double slowestCall = 0;
    const auto timedCall = [&](const std::function<void()>& call) {
        QElapsedTimer timer;
        timer.start();
        call();
        slowestCall = std::max(slowestCall, timer.nsecsElapsed() / 1e6);
    };

    // Precise seeks at random times, each waited for.
    std::mt19937 random(3);
    std::vector<double> seeks;
    for (int i = 0; i < 40; ++i) {
        const double target = std::round(std::uniform_real_distribution<double>(0, 18)(random) * 30) / 30;
        const double start = wall.nsecsElapsed() / 1e9;
        shown.clear();
        timedCall([&] { player.seek(target, true); });
        spin([&] { return !shown.empty() && shown.back().edited == target; }, 10);
        seeks.push_back((wall.nsecsElapsed() / 1e9 - start) * 1000);
    }
    std::printf("precise seek at 1080p: p50 %.0f ms, p95 %.0f ms (target p95 <= 250 ms)\n", percentile(seeks, 0.5),
                percentile(seeks, 0.95));
    endPhase("seeks");
    sampler.setPhase("scrubbing");

    // Scrubbing: a new position every 1/60 s for 3 s; latency of each picture that shows.
    shown.clear();
    std::vector<std::pair<double, double>> requests;  // edited, when
    QTimer scrub;
    scrub.setTimerType(Qt::PreciseTimer);
    scrub.setInterval(16);
    double position = 2;
    QObject::connect(&scrub, &QTimer::timeout, [&] {
        position += 1.0 / 30;
        requests.push_back({position, wall.nsecsElapsed() / 1e9});
        lastRequest = position;
        timedCall([&] { player.seek(position, false); });
    });
    scrub.start();
    spin([] { return false; }, 3);
    scrub.stop();
    spin([] { return false; }, 0.5);
    std::vector<double> scrubLatency;
    for (const Shown& s : shown)
        for (const auto& [edited, when] : requests)
            if (edited == s.edited) scrubLatency.push_back((s.at - when) * 1000);
    std::printf("scrubbing at 60 Hz: %zu of %zu positions shown, latency p50 %.0f ms, p95 %.0f ms (target p95 <= 120 ms)\n",
                scrubLatency.size(), requests.size(), percentile(scrubLatency, 0.5), percentile(scrubLatency, 0.95));

    endPhase("scrubbing");
    sampler.setPhase("playing");
    {
        // Play to the first picture after the paused one, from the places a user presses Play.
        struct Kind {
            std::string name;
            std::vector<double> ms;
        };
        std::vector<Kind> kinds{{"after a precise seek", {}}, {"after scrubbing", {}},    {"at 0", {}},
                                {"at a cut", {}},             {"after making a cut", {}}, {"right after opening", {}}};
        const double seekTargets[] = {3.4, 12.1, 6.7};
        const double scrubStarts[] = {4.0, 14.0, 7.3};
        const double cutsMade[] = {16.0, 16.5, 17.0};
        std::vector<std::string> slowPlays;
        const auto playKind = [&](std::size_t kind, PlayerController& playing, const EditorViewModel& edited) {
            kinds[kind].ms.push_back(playToMotion(playing, edited, kinds[kind].name, slowPlays));
        };
        for (int round = 0; round < 3; ++round) {
            player.seek(seekTargets[round], true);
            settleAt(player, seekTargets[round]);
            playKind(0, player, model);

            // A drag: a new place every 16 ms, off the frame grid, the last one shown.
            double at = scrubStarts[round];
            for (int i = 0; i < 12; ++i) {
                at += 1.0 / 30 + 0.004;
                player.seek(at, false);
                spin([] { return false; }, 0.016);
            }
            settleAt(player, at);
            playKind(1, player, model);

            player.seek(0, true);
            settleAt(player, 0);
            playKind(2, player, model);

            player.seek(9, true);  // where the cut of 9 ... 10 s joins
            settleAt(player, 9);
            playKind(3, player, model);

            player.seek(5, true);
            settleAt(player, 5);
            model.removeSourceRanges({{cutsMade[round], cutsMade[round] + 0.1}});
            playKind(4, player, model);

            EditorScreenModel fresh(project, std::make_shared<PlaybackLive>(), [] { return std::make_unique<AudioOutputNull>(); });
            bool firstPicture = false;
            QObject::connect(&fresh, &EditorScreenModel::phaseChanged, [&] {
                if (fresh.player())
                    QObject::connect(fresh.player(), &PlayerController::frameChanged, [&] { firstPicture = true; });
            });
            fresh.load();
            spin([&] { return firstPicture || fresh.phase() == EditorScreenModel::Phase::failed; }, 60);
            if (fresh.player()) playKind(5, *fresh.player(), *fresh.viewModel());
            fresh.leaveWithoutSaving();
        }
        // Play right after an edit, with the editor window's own reaction to it (a change of the
        // cuts seeks the playhead back onto the same moment of the recording): the edit may or
        // may not change the picture a play shows first.
        EditorWindowModel window(nullptr, model, player, test::quietWindowServices(), std::nullopt);
        const std::size_t firstEditKind = kinds.size();
        for (const char* name : {"right after a cut", "right after an undo", "right after a redo",
                                 "right after a zoom change", "right after a camera style change",
                                 "right after adding a privacy region", "right after a trim"})
            kinds.push_back({name, {}});
        const double editPlaces[] = {3.0, 7.4, 12.2, 14.6};
        const std::string zoomID = model.state().zoomRegions.front().id;
        const EditState beforeEdits = model.state();
        for (int round = 0; round < 4; ++round) {
            const double place = editPlaces[round];
            const auto playAfter = [&](std::size_t kind, const std::function<void()>& edit) {
                player.seek(place, true);
                settleAt(player, place);
                edit();
                playKind(firstEditKind + kind, player, model);
            };
            // A cut before the playhead (the window moves the playhead with its moment) in even
            // rounds, after it in odd ones.
            const double cutAt = round % 2 == 0 ? model.playheadSource() - 1.0 : model.playheadSource() + 1.0;
            playAfter(0, [&] { model.removeSourceRanges({{cutAt, cutAt + 0.2}}); });
            playAfter(1, [&] { model.undo(); });
            playAfter(2, [&] { model.redo(); });
            playAfter(3, [&] { model.updateZoomRegion(zoomID, [&](ZoomRegion& z) { z.zoom = 1.5 + 0.25 * round; }); });
            playAfter(4, [&] {
                CameraLayer layer = model.state().cameraLayer.value_or(CameraLayer{});
                layer.shape = round % 2 == 0 ? CameraShape::rounded : CameraShape::circle;
                layer.size = 20 + round;
                model.setCameraLayer(layer);
            });
            playAfter(5, [&] { model.addPrivacyRegion(0.3 + 0.05 * round, 0.5, 0.1, 0.1); });
            playAfter(6, [&] {
                // The end of the segment under the playhead comes 0.1 s closer.
                const std::vector<EditSegment>& segments = model.state().segments;
                const double source = model.playheadSource();
                for (const EditSegment& segment : segments)
                    if (segment.start <= source && source < segment.end && segment.end - source > 1.0)
                        model.trimSegment(segment.id, segment.start, segment.end - 0.1);
            });
        }
        model.commit(beforeEdits);  // what follows plays the edit it had before
        std::vector<double> all, afterEdits;
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            const Kind& kind = kinds[k];
            std::printf("  play to first picture %s: p50 %.0f ms, p95 %.0f ms (", kind.name.c_str(),
                        percentile(kind.ms, 0.5), percentile(kind.ms, 0.95));
            for (std::size_t i = 0; i < kind.ms.size(); ++i) std::printf(i ? " %.0f" : "%.0f", kind.ms[i]);
            std::printf(" ms)\n");
            all.insert(all.end(), kind.ms.begin(), kind.ms.end());
            if (k >= firstEditKind) afterEdits.insert(afterEdits.end(), kind.ms.begin(), kind.ms.end());
        }
        std::printf("play to first picture right after an edit, %zu plays: p50 %.0f ms, p95 %.0f ms, max %.0f ms "
                    "(target <= 100 ms)\n",
                    afterEdits.size(), percentile(afterEdits, 0.5), percentile(afterEdits, 0.95),
                    percentile(afterEdits, 1.0));
        std::printf("play to first picture, %zu plays: p50 %.0f ms, p95 %.0f ms, max %.0f ms (target <= 100 ms)\n",
                    all.size(), percentile(all, 0.5), percentile(all, 0.95), percentile(all, 1.0));
        for (const std::string& line : slowPlays) std::printf("%s\n", line.c_str());
    }
    // The whole edit.
    player.seek(0, true);
    settleAt(player, 0);
    shown.clear();
    const PlaybackPictures::Statistics before = player.frameStatistics();
    const std::map<pid_t, bench::ThreadSchedule> usedBefore = bench::threadsOf(getpid());
    timedCall([&] { player.play(); });
    spin([&] { return !player.isPlaying(); }, 40);
    const std::map<pid_t, bench::ThreadSchedule> usedAfter = bench::threadsOf(getpid());
    const double played = shown.back().at - shown.front().at;
    const long long shownNow = player.frameStatistics().shown - before.shown;
    std::printf("pictures shown while playing 1080p30 + 720p camera, zoom, 2 privacy regions, cursor: %.1f per second "
                "(%lld shown, %lld dropped; target >= 29)\n",
                (shown.size() - 1) / played, shownNow,
                static_cast<long long>(player.frameStatistics().dropped - before.dropped));
    {
        // What each picture shown cost in processor time, and which threads spent it, by name
        // (a thread gone by the end is not counted).
        std::map<std::string, double> byName;
        double total = 0;
        for (const auto& [id, after] : usedAfter) {
            const auto was = usedBefore.find(id);
            const double spent = 1000 * (after.ranSeconds - (was == usedBefore.end() ? 0 : was->second.ranSeconds));
            total += spent;
            byName[after.name] += spent;
        }
        std::vector<std::pair<double, std::string>> threads;
        for (const auto& [name, spent] : byName)
            if (spent > 0) threads.emplace_back(spent, name);
        std::sort(threads.rbegin(), threads.rend());
        const double perPicture = shownNow > 0 ? 1.0 / static_cast<double>(shownNow) : NAN;
        std::printf("processor time per picture shown while playing: %.1f ms (", total * perPicture);
        for (std::size_t i = 0; i < threads.size() && i < 6; ++i)
            std::printf(i ? ", %s %.1f" : "%s %.1f", threads[i].second.c_str(), threads[i].first * perPicture);
        std::printf(")\n");
    }
    std::vector<double> offsets, first, last;
    for (const Shown& s : shown) {
        const double offset = (s.clock - s.edited) * 1000;
        offsets.push_back(std::abs(offset));
        if (s.edited < 2) first.push_back(offset);
        if (s.edited > model.editedDuration() - 2) last.push_back(offset);
    }
    std::printf("picture vs sound clock when shown (screen and camera are composed into one picture): |offset| p50 %.1f ms, "
                "p95 %.1f ms, max %.1f ms (targets: camera <= 40, screen <= 60)\n",
                percentile(offsets, 0.5), percentile(offsets, 0.95), percentile(offsets, 1.0));
    std::printf("drift: median offset first 2 s %.1f ms, last 2 s %.1f ms (target: within one frame, 33 ms)\n",
                percentile(first, 0.5), percentile(last, 0.5));
    int afterCut = 0;
    for (std::size_t i = 1; i < shown.size(); ++i)
        if (shown[i - 1].edited < 9 && shown[i].edited >= 9) {
            afterCut = static_cast<int>(std::lround((shown[i].edited - 9) * 30));
            std::printf("after the cut at edited 9 s: first picture %d frame(s) late, offset %.1f ms (target: within 2 frames)\n",
                        afterCut, (shown[i].clock - shown[i].edited) * 1000);
        }
    endPhase("playing");
    // The GUI thread's own work between two events is what the player can mend; the rest of
    // a gap is the machine's, as the bare reference thread shows in the same phase.
    double worstGap = 0, worstRunning = 0, worstReference = 0;
    for (const Phase& phase : phases) {
        worstGap = std::max(worstGap, phase.gui.longest.milliseconds);
        worstRunning = std::max(worstRunning, phase.gui.mostRunning.ranMs);
        worstReference = std::max(worstReference, phase.reference.longest.milliseconds);
    }
    std::printf("GUI thread: most running without handling events %.1f ms (target <= 16 ms); longest time without "
                "handling events %.1f ms, a bare thread sleeping %d ms at a time meanwhile %.1f ms (ratio %.2f)\n",
                worstRunning, worstGap, beatMs, worstReference, worstReference > 0 ? worstGap / worstReference : NAN);
    const auto describe = [](const StallMeter::Stall& stall) {
        char text[160];
        std::snprintf(text, sizeof text, "%.1f ms = %.1f ms running + %.1f ms waiting for a CPU + %.1f ms asleep or blocked",
                      stall.milliseconds, stall.ranMs, stall.waitedMs, stall.blockedMs());
        return std::string(text);
    };
    for (const Phase& phase : phases) {
        std::printf("  while %s: longest %s; most running %s\n", phase.name.c_str(), describe(phase.gui.longest).c_str(),
                    describe(phase.gui.mostRunning).c_str());
        std::printf("    bare thread: longest %s\n", describe(phase.reference.longest).c_str());
    }
    std::printf("  slowest single event on the GUI thread: %s, of its processor time %.1f ms in user space and %.1f ms "
                "in the kernel (%s); slowest seek() or play() call %.1f ms\n",
                describe(app.slowest).c_str(), app.slowestUserMs, app.slowestSystemMs, app.slowestName.c_str(),
                slowestCall);
    sampler.report(6, argc > 1 && std::string(argv[1]) == "stacks");
    {
        // The preview's share of every picture shown on the GUI thread: taking the new picture
        // (the scene graph then draws it as it is). Reference: the full picture scaled smoothly
        // into the canvas as it is painted, which a painted preview does while the GUI thread
        // waits for the scene graph.
        std::vector<double> takes;
        for (int i = 0; i < 30; ++i) {
            QElapsedTimer timer;
            timer.start();
            emit player.frameChanged();
            takes.push_back(timer.nsecsElapsed() / 1e6);
        }
        const double ours = percentile(takes, 0.5);
        QImage target(960, 540, QImage::Format_ARGB32_Premultiplied);
        std::vector<double> paints;
        for (int i = 0; i < 30; ++i) {
            QPainter painter(&target);
            QElapsedTimer timer;
            timer.start();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(QRectF(0, 0, 960, 540), player.currentFrame());
            paints.push_back(timer.nsecsElapsed() / 1e6);
        }
        const double scaling = percentile(paints, 0.5);
        const bool asItIs = canvas.shownPicture().cacheKey() == player.currentDisplayFrame().cacheKey() ||
                            canvas.shownPicture().cacheKey() == player.currentFrame().cacheKey();
        std::printf("preview at 960x540: %.3f ms of GUI thread per picture, the player's picture shown %s; scaling the "
                    "%dx%d picture while painting %.2f ms (ratio %.3f)\n",
                    ours, asItIs ? "as it is" : "as a copy", player.currentFrame().width(),
                    player.currentFrame().height(), scaling, ours / scaling);
    }
    page.leaveWithoutSaving();

    if (argc > 1 && std::string(argv[1]) == "long") {
        // The 10-minute project played through: how far the pictures are from the sound
        // clock in its first and in its last 10 s.
        EditorScreenModel longPage(tenMinutes, std::make_shared<PlaybackLive>(), [] { return std::make_unique<AudioOutputNull>(); });
        longPage.load();
        spin([&] { return longPage.phase() != EditorScreenModel::Phase::loading; }, 60);
        PlayerController& longPlayer = *longPage.player();
        std::vector<double> start, end;
        const double length = longPage.viewModel()->editedDuration();
        QObject::connect(&longPlayer, &PlayerController::frameChanged, [&] {
            const double edited = longPlayer.currentFrameEdited();
            const double offset = (longPlayer.clockEdited() - edited) * 1000;
            if (edited < 10) start.push_back(offset);
            if (edited > length - 10) end.push_back(offset);
        });
        spin([] { return false; }, 1);
        start.clear();
        longPlayer.play();
        spin([&] { return !longPlayer.isPlaying(); }, length + 60);
        std::printf("10 minutes played: median offset first 10 s %.1f ms, last 10 s %.1f ms, drift %.1f ms "
                    "(target: within one frame, 33 ms); %lld shown, %lld dropped\n",
                    percentile(start, 0.5), percentile(end, 0.5), percentile(end, 0.5) - percentile(start, 0.5),
                    static_cast<long long>(longPlayer.frameStatistics().shown),
                    static_cast<long long>(longPlayer.frameStatistics().dropped));
        longPage.leaveWithoutSaving();
    }
    return 0;
}
