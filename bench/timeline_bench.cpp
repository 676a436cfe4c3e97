// The timeline's work users wait on:
//  - the filmstrip of a 30-minute 4K recording (360 chunks of 5 s, H.264 with a key frame
//    every 2 s): the time until every slot in view of a 1,200-pt timeline has its picture
//    (goal: 1.5 s), against the same slotsInView decoded frame-exact in the same run, and the
//    memory the cache holds after scrolling the whole timeline at 4x zoom (its limit);
//  - the waveform of a 1-hour microphone track: the time until its envelope is ready, read
//    off the GUI thread (goal: 3 s), the longest the GUI thread went without handling
//    events meanwhile, and the time to lay out its bars for one paint.
// Needs ffmpeg on the PATH to make the media. Offscreen.
#include "BrivelApp/Editor/MicSampleReaderLive.h"
#include "BrivelApp/Timeline/FilmstripCacheLive.h"
#include "BrivelApp/Timeline/FilmstripPlan.h"
#include "BrivelApp/Timeline/WaveformLanePlan.h"
#include "EditModel/Timeline.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir folder;
    const std::filesystem::path root(folder.path().toStdString());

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
    MicSampleReaderLive reader;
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
    return 0;
}
