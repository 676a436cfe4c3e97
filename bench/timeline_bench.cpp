// The timeline's work users wait on:
//  - the filmstrip of a 30-minute 4K recording (360 chunks of 5 s, H.264 with a key frame
//    every 2 s): the time until every slot in view of a 1,200-pt timeline has its picture
//    (goal: 1.5 s), against the same slotsInView decoded frame-exact in the same run, and the
//    memory the cache holds after scrolling the whole timeline at 4x zoom (its limit);
//  - the waveform of a 1-hour microphone track: the time until its envelope is ready, read
//    off the GUI thread (goal: 3 s), the longest the GUI thread went without handling
//    events meanwhile, and the time to lay out its bars for one paint;
//  - the word lane over a 30-minute transcript (about 4,600 words) in a 1,200-pt window at 1x
//    and 4x: the GUI-thread time of one slider step of an inspector and of one trim drag event,
//    each until the window is drawn again (goal: 16 ms, a frame), against the same edits with
//    the lane hidden in the same run.
// Needs ffmpeg on the PATH to make the media. Offscreen. "timeline_bench words" runs the last
// part alone.
#include "Playback/PlaybackLive.h"
#include "StillTimelinePlayer.h"
#include "BrivelApp/Editor/EditorViewModel.h"
#include "BrivelApp/Editor/MicSampleReaderLive.h"
#include "BrivelApp/InterfaceKit/QmlEngineSetup.h"
#include "BrivelApp/Timeline/TimelineViewModel.h"
#include "BrivelApp/Timeline/FilmstripCacheLive.h"
#include "BrivelApp/Timeline/FilmstripPlan.h"
#include "BrivelApp/Timeline/WaveformLanePlan.h"
#include "EditModel/Timeline.h"
#include "Foundation/FileLog.h"
#include "Project/ProjectStore.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

Q_IMPORT_QML_PLUGIN(BrivelPlugin)

using namespace brivel;

namespace {

constexpr int chunkSeconds = 5;
constexpr int chunks = 360;  // 30 minutes
constexpr double laneWidth = 1200;
constexpr double trackHeight = 56;
constexpr double thumbWidth = trackHeight * 16 / 9;

bool run(const std::string& command) {
    if (std::system(command.c_str()) == 0) return true;
    std::fprintf(stderr, "timeline_bench: failed: %s\n", command.c_str());
    return false;
}

bool spin(const std::function<bool()>& done, double seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < seconds * 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return done();
}

// The longest gap between two runs of a 1 ms timer on the GUI thread while it lives.
struct StallMeter {
    StallMeter() {
        clock.start();
        QObject::connect(&timer, &QTimer::timeout, [this] {
            longest = std::max(longest, clock.restart());
        });
        timer.start(1);
    }
    QTimer timer;
    QElapsedTimer clock;
    qint64 longest = 0;
};

// Asks for every slot of a timeline `scale` times as wide as the lane, `from` to `to` in
// content x; returns the seconds until the cache holds them all, or -1.
double fillSlots(FilmstripCacheLive& cache, const std::vector<EditSegment>& segments, double scale, double from,
                 double to, double tolerance, int* slotTotal = nullptr) {
    const TimelineGeometry geometry{Timeline::editedDuration(segments), laneWidth * scale};
    const QSize size(static_cast<int>(std::ceil(thumbWidth)), static_cast<int>(trackHeight));
    std::vector<double> times;
    for (const auto& strip : FilmstripPlan::thumbnails(segments, geometry, trackHeight, thumbWidth, 0))
        for (const auto& slot : strip.thumbnails)
            if (slot.x + slot.width >= from && slot.x <= to) times.push_back(slot.fileTime);
    if (slotTotal) *slotTotal = static_cast<int>(times.size());
    QElapsedTimer timer;
    timer.start();
    for (auto t = times.rbegin(); t != times.rend(); ++t) cache.request(*t, size, tolerance);
    const bool done = spin([&] {
        return std::all_of(times.begin(), times.end(), [&](double t) { return !cache.cachedImage(t, size).isNull(); });
    }, 120);
    return done ? timer.elapsed() / 1000.0 : -1;
}

using StillPlayer = bench::StillTimelinePlayer;

// Phrases of eight words, a word every 0.36 s, for `seconds`.
Transcript speech(double seconds) {
    Transcript t{"en", {}, "2026-12-12T03:00:00Z", std::string("session")};
    const char* words[] = {"so", "we", "open", "the", "editor", "and", "cut", "this"};
    for (double at = 0.5; at + 3 < seconds; at += 0.2) {
        TranscriptSegment segment{at, at, "", std::vector<TranscriptWord>{}};
        for (const char* w : words) {
            segment.words->push_back({at, at + 0.3, w});
            segment.text += (segment.text.empty() ? std::string() : std::string(" ")) + w;
            at += 0.36;
        }
        segment.end = at - 0.05;
        t.segments.push_back(std::move(segment));
    }
    return t;
}

// The word lane: slider steps and trim drag events over a 30-minute transcript, shown and hidden.
int wordLane(const std::filesystem::path& root) {
    constexpr double takeSeconds = 1800;
    constexpr int steps = 30;
    FileLog::setEnabled(false);
    if (!QmlEngineSetup::prepareApplication().ok()) return 1;
    const std::filesystem::path package = root / "words.brivelproj";
    ProjectStore().create(package,
                          ProjectManifest::standard(takeSeconds, 1920, 1080, 30, false, false, false,
                                                    "2026-12-12T03:00:00Z", std::nullopt, std::nullopt, std::nullopt,
                                                    std::nullopt, {}, RecordingMode::screen, std::nullopt),
                          std::nullopt, std::nullopt, std::nullopt);
    auto editor = EditorViewModel::load(package);
    StillPlayer player;
    TimelineViewModel timeline(*editor, player);
    const Transcript transcript = speech(takeSeconds);
    timeline.setDoneTranscript(transcript);
    std::size_t words = 0;
    for (const TranscriptSegment& s : transcript.segments) words += s.words->size();
    std::printf("word lane over a 30-minute transcript, %zu words, in a %.0f-pt window:\n", words, laneWidth);

    QQmlEngine engine;
    QmlEngineSetup::prepareEngine(engine);
    QQuickWindow window;
    window.resize(static_cast<int>(laneWidth), 40);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Brivel\nWordTokenLane { viewportWidth: " +
                          QByteArray::number(laneWidth) + " }",
                      QUrl());
    auto* lane = qobject_cast<QQuickItem*>(
        component.createWithInitialProperties({{"timeline", QVariant::fromValue(&timeline)}}));
    if (!lane) {
        std::fprintf(stderr, "timeline_bench: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    lane->setParentItem(window.contentItem());
    window.show();
    QCoreApplication::processEvents();

    // Each step timed until the events it caused are handled and the window is drawn again.
    const auto perStep = [&](const std::function<void(int)>& step) {
        double worst = 0, total = 0;
        for (int i = 1; i <= steps; ++i) {
            QElapsedTimer timer;
            timer.start();
            step(i);
            QCoreApplication::processEvents();
            (void)window.grabWindow();
            const double ms = timer.nsecsElapsed() / 1e6;
            worst = std::max(worst, ms);
            total += ms;
        }
        return std::pair{total / steps, worst};
    };
    const auto slider = [&](int i) { editor->setPadding(i % 2 ? 12 : 16); };
    const auto dragEvent = [&](int i) {
        timeline.trimDragChanged(TimelineViewModel::TrimEdge::leading, timeline.geometry().x(0) + i * 2.0);
    };
    for (double scale : {1.0, 4.0}) {
        timeline.setContentWidth(laneWidth * scale);
        lane->setWidth(laneWidth * scale);
        lane->setVisible(true);
        const auto [sliderShown, sliderShownWorst] = perStep(slider);
        const auto [dragShown, dragShownWorst] = perStep(dragEvent);
        timeline.trimDragEnded();
        editor->undo();
        lane->setVisible(false);
        const auto [sliderHidden, sliderHiddenWorst] = perStep(slider);
        const auto [dragHidden, dragHiddenWorst] = perStep(dragEvent);
        timeline.trimDragEnded();
        editor->undo();
        std::printf("  at %.0fx, slider step:     %.2f ms (worst %.2f) on the GUI thread, goal 16 ms; "
                    "lane hidden %.2f ms; ratio %.2f\n",
                    scale, sliderShown, sliderShownWorst, sliderHidden, sliderShown / std::max(sliderHidden, 1e-3));
        std::printf("  at %.0fx, trim drag event: %.2f ms (worst %.2f) on the GUI thread, goal 16 ms; "
                    "lane hidden %.2f ms; ratio %.2f\n",
                    scale, dragShown, dragShownWorst, dragHidden, dragShown / std::max(dragHidden, 1e-3));
    }
    delete lane;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir folder;
    const std::filesystem::path root(folder.path().toStdString());
    if (argc > 1 && std::string(argv[1]) == "words") return wordLane(root);

    // --- filmstrip ------------------------------------------------------------------------------
    std::printf("making a 30-minute 4K screen track (one 5-s chunk linked 360 times)...\n");
    const std::filesystem::path chunk = root / "screen-0.mp4";
    if (!run("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=3840x2160:rate=30 -t 5 -c:v libx264 "
             "-preset ultrafast -g 60 -pix_fmt yuv420p '" + chunk.string() + "'"))
        return 1;
    CompositionTrack track;
    for (int c = 0; c < chunks; ++c) {
        const std::filesystem::path file = root / ("screen-" + std::to_string(c) + ".mp4");
        if (c > 0) std::filesystem::create_hard_link(chunk, file);
        track.insert(CompositionSpan{file, double(c * chunkSeconds), double(chunkSeconds), 0, double(chunkSeconds)});
    }
    const std::vector<EditSegment> segments{EditSegment("all", 0, chunks * chunkSeconds, 1, false)};
    const double duration = chunks * chunkSeconds;
    // The lane's tolerance: half a slot's time.
    const double tolerance = thumbWidth / laneWidth * duration / 2;

    int slotsInView = 0;
    FilmstripCacheLive exact;
    exact.setTrack(track);
    const double exactSeconds = fillSlots(exact, segments, 1, 0, laneWidth, 0, &slotsInView);
    FilmstripCacheLive cache;
    cache.setTrack(track);
    const double seconds = fillSlots(cache, segments, 1, 0, laneWidth, tolerance);
    std::printf("filmstrip, %d slotsInView in view of a 30-min 4K recording: %.2f s (goal 1.5 s); frame-exact: %.2f s; "
                "ratio %.1fx\n",
                slotsInView, seconds, exactSeconds, seconds > 0 ? exactSeconds / seconds : 0.0);

    // Scrolling the whole timeline at 4x zoom, a view at a time: memory stays within the limit.
    FilmstripCacheLive small(8u << 20);
    small.setTrack(track);
    std::size_t peak = 0;
    const double zoomedTolerance = tolerance / 4;
    for (double x = 0; x < laneWidth * 4; x += laneWidth) {
        fillSlots(small, segments, 4, x, x + laneWidth, zoomedTolerance);
        peak = std::max(peak, small.memoryUsed());
    }
    std::printf("filmstrip memory after scrolling 4x: %.1f MiB held at most, limit %.1f MiB; %d pictures decoded\n",
                peak / 1048576.0, small.memoryLimit() / 1048576.0, small.decodedCount());

    // --- waveform ---------------------------------------------------------------------------------
    std::printf("making a 1-hour microphone track...\n");
    const std::filesystem::path mic = root / "mic.m4a";
    if (!run("ffmpeg -loglevel error -y -f lavfi -i \"sine=frequency=220:sample_rate=48000:duration=3600\" "
             "-af \"volume='0.3+0.3*sin(t)':eval=frame\" -ac 1 -c:a aac -b:a 96k '" + mic.string() + "'"))
        return 1;
    MicSampleReaderLive reader{std::make_shared<PlaybackLive>()};
    std::optional<std::size_t> count;
    std::vector<float> envelope;
    QElapsedTimer timer;
    StallMeter stalls;
    timer.start();
    reader.samples(mic, [&](const MicSampleReaderLive::Envelope& values) {
        envelope = values;
        count = values.size();
    });
    spin([&] { return count.has_value(); }, 60);
    const double waveformSeconds = timer.elapsed() / 1000.0;
    std::printf("waveform of a 1-hour track ready in %.2f s off the GUI thread (goal 3 s), %zu values; "
                "longest GUI stall %lld ms\n",
                waveformSeconds, count.value_or(0), static_cast<long long>(stalls.longest));

    const std::vector<EditSegment> hour{EditSegment("a", 0, 1200, 1, false), EditSegment("b", 1300, 3600, 1, false)};
    for (double scale : {1.0, 4.0}) {
        const TimelineGeometry geometry{Timeline::editedDuration(hour), laneWidth * scale};
        QElapsedTimer paint;
        paint.start();
        std::size_t bars = 0;
        for (int i = 0; i < 100; ++i) bars = WaveformLanePlan::bars(hour, geometry, envelope, 0, 300, 0, laneWidth).size();
        std::printf("waveform bars for one paint at %.0fx: %.2f ms (%zu bars)\n", scale, paint.nsecsElapsed() / 1e8,
                    bars);
    }

    // --- word lane ------------------------------------------------------------------------------
    return wordLane(root);
}
