// The camera track over the synthetic camera: chunk files decoded frame by
// frame, the hub's lock during a take, and the failures of a start.

#include "Recorder/CameraTrackRecorderLive.h"
#include "Recorder/HostClock.h"
#include "Recorder/RecordingSession.h"

#include "CameraTestSupport.h"
#include "ChunkReports.h"
#include "FakeChunkWriter.h"
#include "Platform/ThreadPriority.h"
#include "Platform/tests/MediaInspection.h"
#include "Project/tests/TestSupport.h"
#include "TestTrackRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <set>
#include <thread>

namespace brivel {
namespace {

using namespace std::chrono_literals;
using testing::ChunkReports;

struct CameraFixture {
    std::shared_ptr<testing::CameraSet> cameras = std::make_shared<testing::CameraSet>();
    std::shared_ptr<SyntheticCameraDevice> camera = testing::syntheticCamera("A");
    testing::LogLines log;
    std::unique_ptr<CameraSessionHubLive> hub;
    testing::ScratchFolder folder;
    ChunkReports reports;

    CameraFixture() {
        cameras->add(camera);
        cameras->add(testing::syntheticCamera("B"));
        hub = std::make_unique<CameraSessionHubLive>(cameras, log.sink());
    }
    std::unique_ptr<CameraTrackRecorderLive> recorder(std::optional<std::string> id = std::string("A"),
                                                       RecordingTrack track = RecordingTrack::camera,
                                                       std::shared_ptr<MediaChunkWriterFactory> writers = nullptr) {
        CameraTrackRecorderLive::Dependencies dependencies;
        dependencies.hub = hub.get();
        dependencies.writers = std::move(writers);
        auto r = std::make_unique<CameraTrackRecorderLive>(std::move(id), track, CaptureTrack::camera, dependencies);
        r->setChunkReporter(reports.reporter());
        r->setHealthReporter(reports.healthReporter());
        return r;
    }
};

std::string fileText(const std::filesystem::path& file) { return testing::readWholeFile(file); }

// Real chunk files whose finishing takes `delay` longer than it would.
class SlowFinishingWriters final : public MediaChunkWriterFactory {
public:
    explicit SlowFinishingWriters(std::chrono::milliseconds delay) : delay(delay) {}
    std::unique_ptr<MediaChunkWriter> create(const std::filesystem::path& file, const MediaChunkFormat& format) override {
        return std::make_unique<Writer>(live.create(file, format), delay);
    }

private:
    struct Writer final : MediaChunkWriter {
        Writer(std::unique_ptr<MediaChunkWriter> inner, std::chrono::milliseconds delay)
            : inner(std::move(inner)), delay(delay) {}
        bool isReadyForMoreMediaData() const override { return inner->isReadyForMoreMediaData(); }
        bool append(const MediaSample& sample) override { return inner->append(sample); }
        bool finish() override {
            std::this_thread::sleep_for(delay);  // a file slow to finish
            return inner->finish();
        }
        void cancel() override { inner->cancel(); }
        std::optional<std::string> error() const override { return inner->error(); }
        std::unique_ptr<MediaChunkWriter> inner;
        std::chrono::milliseconds delay;
    };
    MediaChunkWriterFactoryLive live;
    std::chrono::milliseconds delay;
};

TEST(CameraTrackRecorder, BitRateIsTenBitsAPixelWithinItsLimits) {
    struct Case { int w, h; std::int64_t rate; };
    const Case cases[] = {{640, 480, 8000000}, {1280, 720, 9216000}, {1920, 1080, 20736000}, {3840, 2160, 32000000}};
    for (const Case& c : cases) EXPECT_EQ(CameraTrackRecorderLive::bitRate(c.w, c.h), c.rate) << c.w;
}

TEST(CameraTrackRecorder, TwelveSecondsGiveH264ChunksWithEveryFrameOnce) {
    CameraFixture f;
    auto live = std::make_shared<MediaChunkWriterFactoryLive>();
    auto recorder = f.recorder(std::string("A"), RecordingTrack::camera, live);
    std::atomic<int> previewFrames{0};
    std::shared_ptr<CameraCaptureSession> attached;
    recorder->setPreviewAttachment([&](const std::shared_ptr<CameraCaptureSession>& s) { attached = s; });
    recorder->setPreviewFrameHandler([&](const SharedVideoFrame&) { ++previewFrames; });
    recorder->start(f.folder / "camera.mp4");
    EXPECT_TRUE(attached);
    EXPECT_TRUE(f.log.contains("CameraSessionHubLive.lockGraphForRecording: capture graph locked"));

    // Another camera is refused during the take; another client that lets go of the take's
    // camera leaves it running.
    EXPECT_FALSE(f.hub->acquire(std::string("B")));
    EXPECT_TRUE(f.log.contains("CameraSessionHubLive.reconfigure: REFUSED — capture graph is locked for an in-progress recording"));
    EXPECT_TRUE(f.hub->acquire(std::string("A")));
    EXPECT_TRUE(testing::eventually([&] { return f.hub->leaseCount() == 1; }));
    EXPECT_TRUE(f.hub->isRunning());

    std::this_thread::sleep_for(12s);  // the take's length: three chunks
    recorder->stop({});
    EXPECT_TRUE(testing::eventually([&] { return !f.hub->isRunning(); }));
    EXPECT_FALSE(f.camera->isStreaming());
    EXPECT_GT(previewFrames.load(), 300);

    const auto sealed = f.reports.sealed();
    ASSERT_EQ(sealed.size(), 3u);
    std::vector<int> numbers;
    const char* names[] = {"camera.mp4", "camera-chunk-0001.mp4", "camera-chunk-0002.mp4"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const TrackChunk& chunk = sealed[i];
        EXPECT_EQ(chunk.file, names[i]);
        EXPECT_EQ(chunk.track, RecordingTrack::camera);
        EXPECT_EQ(chunk.lifecycle, TrackChunkLifecycle::finalized);
        const auto media = testing::decodeMedia(f.folder / chunk.file);
        ASSERT_TRUE(media.opened);
        EXPECT_EQ(media.codec, "h264");
        // High, unless frames piled up on a busy machine and the chunk was made
        // at the fastest speed, whose stream (no CABAC) is Constrained Baseline.
        const bool fastest = fileText(f.folder / chunk.file).find("cabac=0") != std::string::npos;
        EXPECT_EQ(media.profile, fastest ? "Constrained Baseline" : "High");
        EXPECT_EQ(media.width, 1280);
        EXPECT_EQ(media.height, 720);
        ASSERT_FALSE(media.frames.empty());
        EXPECT_TRUE(media.frames.front().keyFrame);
        EXPECT_NEAR(*media.firstTime, 0.0, 1e-6);
        // The span ends at the last frame's start; the file holds that frame's duration too.
        EXPECT_NEAR(media.duration, *chunk.sessionEndSeconds - *chunk.sessionStartSeconds + 1.0 / 30, 0.05);
        // x264 writes its settings into the stream: the chunk was encoded at 9216 kbit/s.
        EXPECT_NE(fileText(f.folder / chunk.file).find("bitrate=9216"), std::string::npos);
        for (const auto& frame : media.frames) {
            ASSERT_TRUE(frame.number);
            numbers.push_back(*frame.number);
        }
    }
    // Chunks start at the first frame from each five seconds of the take on (a loaded machine
    // may delay the crossing frame), not five seconds after the chunk before began.
    EXPECT_GE(*sealed[1].sessionStartSeconds, 5.0);
    EXPECT_LT(*sealed[1].sessionStartSeconds, 5.5);
    EXPECT_GE(*sealed[2].sessionStartSeconds, 10.0);
    EXPECT_LT(*sealed[2].sessionStartSeconds, 10.5);
    // One encoder ran across the chunks, unless frames piled up and the next chunks were
    // encoded faster: each file begins with the settings of the encoder that wrote it.
    std::set<std::string> encoders;
    for (const char* name : names) {
        const std::string text = fileText(f.folder / name);
        const auto at = text.find("options: ");
        ASSERT_NE(at, std::string::npos) << name;
        encoders.insert(text.substr(at, text.find('\0', at) - at));
    }
    EXPECT_EQ(live->encodersOpened(), int(encoders.size()));
    ASSERT_GT(numbers.size(), 150u);  // 360 at 30 fps; a loaded machine skips ticks
    for (std::size_t i = 1; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "at frame " << i;
    EXPECT_EQ(recorder->recordingWarning(), std::nullopt);
    EXPECT_EQ(f.reports.count(CaptureHealthEvent::Kind::dropped), 0);
}

// Beside the screen the camera's encoder gives way until frames pile up for it;
// then it catches up (level with the screen's encoders, then with ordinary
// work) and the next chunks are encoded faster, and not one frame is lost.
// A camera recorder over a camera fed by hand and chunk writers that take `appendDelay` a frame.
struct HandFedRecorder {
    std::shared_ptr<testing::HandCamera> camera = std::make_shared<testing::HandCamera>();
    testing::LogLines log;
    std::unique_ptr<CameraSessionHubLive> hub;
    std::shared_ptr<testing::FakeChunkFiles> files = std::make_shared<testing::FakeChunkFiles>();
    std::unique_ptr<CameraTrackRecorderLive> recorder;
    ChunkReports reports;

    explicit HandFedRecorder(std::chrono::milliseconds appendDelay, HostClockSource clock = HostClock::now) {
        auto cameras = std::make_shared<testing::CameraSet>();
        cameras->add(camera);
        hub = std::make_unique<CameraSessionHubLive>(cameras, log.sink());
        files->appendDelay = appendDelay;
        CameraTrackRecorderLive::Dependencies dependencies;
        dependencies.hub = hub.get();
        dependencies.writers = std::make_shared<testing::FakeChunkWriterFactory>(files);
        dependencies.clock = std::move(clock);
        recorder = std::make_unique<CameraTrackRecorderLive>(std::nullopt, RecordingTrack::camera, CaptureTrack::camera,
                                                             dependencies);
        recorder->setHealthReporter(reports.healthReporter());
    }
    // Frames appended to every chunk so far (a last picture held before a switch is none).
    std::size_t written() const {
        std::lock_guard guard(files->mutex);
        std::size_t n = 0;
        for (const auto& [file, times] : files->appended) n += times.size();
        for (const auto& [file, count] : files->held) n -= std::size_t(count);
        return n;
    }
};

TEST(CameraTrackRecorder, AnEncoderThatFallsBehindCatchesUpAndEncodesFasterWithoutLosingAFrame) {
    const bool mayComeBack = niceValueCanComeBack(10, 0);
    struct Case { const char* name; int burst; int nextStep; int catchUpNice; int leastDropped; };
    const Case cases[] = {
        {"a quarter of a second waited: one step faster", 12, 1, 5, 0},
        {"half a second waited: the fastest at once", 20, VideoChunkFormat::maxSpeedStep, 0, 0},
        {"a second waited: the fastest at once", 40, VideoChunkFormat::maxSpeedStep, 0, 0},
        // Two seconds (60 small frames) may wait; those past them are dropped, not held.
        {"five seconds at once: past two seconds dropped", 150, VideoChunkFormat::maxSpeedStep, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandFedRecorder fed(3ms);  // every frame takes the writer a while
        const auto& camera = fed.camera;
        const auto& files = fed.files;
        CameraTrackRecorderLive& recorder = *fed.recorder;
        ChunkReports& reports = fed.reports;
        const auto written = [&] { return fed.written(); };
        // Frames one at a time, each written before the next comes.
        double t = 10.0;
        const auto steady = [&](double until) {
            for (; t < until; t += 0.1) {
                camera->frame(t);
                while (written() < std::size_t(reports.count(CaptureHealthEvent::Kind::sample)))
                    std::this_thread::sleep_for(1ms);
            }
        };
        auto started = std::async(std::launch::async, [&] { recorder.start("/tmp/take/camera.mp4"); });
        while (started.wait_for(10ms) != std::future_status::ready) camera->frame(t += 0.1);
        started.get();
        steady(12.0);
        for (int i = 0; i < c.burst; ++i) camera->frame(t += 1.0 / 30);  // at once: they pile up
        steady(22.5);  // across two rotations
        recorder.stop({});

        EXPECT_EQ(written(), std::size_t(reports.count(CaptureHealthEvent::Kind::sample))) << "every frame taken is written";
        if (c.leastDropped == 0) {
            EXPECT_EQ(reports.count(CaptureHealthEvent::Kind::dropped), 0);
        } else {
            EXPECT_GE(reports.count(CaptureHealthEvent::Kind::dropped), c.leastDropped);
            EXPECT_LE(reports.count(CaptureHealthEvent::Kind::dropped), c.burst - 55) << "about two seconds of them waited";
        }
        const auto format = [&](const std::string& file) {
            std::lock_guard guard(files->mutex);
            return std::get<VideoChunkFormat>(files->formats.at(file));
        };
        EXPECT_EQ(format("camera.mp4").speedStep, 0);
        EXPECT_EQ(format("camera-chunk-0001.mp4").speedStep, c.nextStep);
        EXPECT_EQ(format("camera-chunk-0002.mp4").speedStep, c.nextStep) << "no further step while it keeps up";
        EXPECT_EQ(format("camera.mp4").threads, 2);

        std::vector<int> nice;
        {
            std::lock_guard guard(files->mutex);
            nice = files->appendNiceValues;
        }
        ASSERT_FALSE(nice.empty());
        if (mayComeBack) {
            EXPECT_EQ(nice.front(), 0) << "the start waits for its first frame: level with ordinary work";
            const auto running = std::find(nice.begin(), nice.end(), 10);
            ASSERT_NE(running, nice.end()) << "below the screen's encoders once the take runs and frames do not wait";
            EXPECT_GT(std::count(running, nice.end(), c.catchUpNice), 0) << "catching up while frames waited";
            EXPECT_EQ(std::count(running, nice.end(), c.catchUpNice - 5), 0) << "never further ahead";
            EXPECT_EQ(nice.back(), 10) << "giving way again once the waiting frames are written";
        } else {
            EXPECT_EQ(std::count(nice.begin(), nice.end(), 10), 0) << "never gives way where it could not come back";
        }
    }
}

// The take's stop reaches the camera only after the screen has stopped: from its start on,
// the encoder no longer gives way, and what waits for it is written meanwhile.
TEST(CameraTrackRecorder, TheEncoderStopsGivingWayAsTheTakesStopBegins) {
    if (!niceValueCanComeBack(10, 0)) GTEST_SKIP() << "the encoder never gives way here";
    HandFedRecorder fed(20ms);
    const auto& camera = fed.camera;
    CameraTrackRecorderLive& recorder = *fed.recorder;
    ChunkReports& reports = fed.reports;
    const auto samples = [&] { return std::size_t(reports.count(CaptureHealthEvent::Kind::sample)); };
    const auto lastNice = [&] {
        std::lock_guard guard(fed.files->mutex);
        return fed.files->appendNiceValues.empty() ? -1 : fed.files->appendNiceValues.back();
    };
    double t = 10.0;
    auto started = std::async(std::launch::async, [&] { recorder.start("/tmp/take/camera.mp4"); });
    while (started.wait_for(10ms) != std::future_status::ready) camera->frame(t += 0.1);
    started.get();
    for (int i = 0; i < 200 && lastNice() != 10; ++i) {  // one at a time: nothing waits, it gives way
        camera->frame(t += 0.1);
        while (fed.written() < samples()) std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(lastNice(), 10);

    for (int i = 0; i < 6; ++i) camera->frame(t += 1.0 / 30);  // too few to catch up for
    recorder.stopComing();
    EXPECT_TRUE(testing::eventually([&] { return fed.written() >= samples(); }));
    EXPECT_EQ(fed.written(), samples()) << "written before the camera's own stop";
    EXPECT_EQ(lastNice(), 0) << "level with ordinary work";
    recorder.stop({});
}

// A take that is kept has every frame it took written before its end; a take thrown away
// ends without waiting for the frames still queued for a slow encoder.
TEST(CameraTrackRecorder, AKeptTakeWritesItsQueuedFramesAndADiscardedOneDropsThem) {
    for (const bool discard : {false, true}) {
        SCOPED_TRACE(discard ? "discarded" : "kept");
        HandFedRecorder fed(25ms);
        fed.files->finishDelay = 600ms;  // finishing a file encodes what waits inside the encoder
        const auto& camera = fed.camera;
        CameraTrackRecorderLive& recorder = *fed.recorder;
        ChunkReports& reports = fed.reports;
        double t = 10.0;
        auto started = std::async(std::launch::async, [&] { recorder.start("/tmp/take/camera.mp4"); });
        while (started.wait_for(10ms) != std::future_status::ready) camera->frame(t += 0.1);
        started.get();
        for (int i = 0; i < 40; ++i) camera->frame(t += 1.0 / 30);  // a second of writing queued at once
        const auto before = std::chrono::steady_clock::now();
        if (discard)
            recorder.discard({});
        else
            recorder.stop({});
        const auto took = std::chrono::steady_clock::now() - before;
        const std::size_t written = fed.written();
        std::lock_guard guard(fed.files->mutex);
        if (discard) {
            EXPECT_LT(took, 500ms);
            EXPECT_LT(written, 30u);
            EXPECT_TRUE(fed.files->finished.empty()) << "a file thrown away is abandoned, not finished";
            EXPECT_TRUE(fed.files->cancelled.count("camera.mp4"));
        } else {
            EXPECT_EQ(written, std::size_t(reports.count(CaptureHealthEvent::Kind::sample)));
            EXPECT_GE(written, 40u);
            EXPECT_TRUE(fed.files->finished.count("camera.mp4"));
        }
        EXPECT_FALSE(fed.hub->graphLock().isRecording) << "the camera is given back either way";
    }
}

// The take's stop reaches the camera only after the screen has stopped, but the take ends
// where the stop began: a frame captured before is written even when it comes later, one
// captured after is not, and the camera is given back before the waiting frames are written.
TEST(CameraTrackRecorder, TheTakeEndsWhereItsStopBeganAndTheCameraGoesBeforeTheWaitingFramesAreWritten) {
    std::atomic<double> now{5.0};
    HandFedRecorder fed(25ms, [&] { return now.load(); });
    const auto& camera = fed.camera;
    CameraTrackRecorderLive& recorder = *fed.recorder;
    double t = 10.0;
    auto started = std::async(std::launch::async, [&] { recorder.start("/tmp/take/camera.mp4"); });
    while (started.wait_for(10ms) != std::future_status::ready) camera->frame(t += 0.1);
    started.get();
    for (int i = 0; i < 30; ++i) camera->frame(t += 1.0 / 30);  // waiting for the encoder
    const std::size_t before = std::size_t(fed.reports.count(CaptureHealthEvent::Kind::sample));
    const double end = t + 0.02;
    now = end;
    recorder.stopComing();
    ASSERT_TRUE(camera->frame(end - 0.01));  // captured before the end, handed over after it
    ASSERT_TRUE(camera->frame(end));
    ASSERT_TRUE(camera->frame(end + 0.03));
    const std::size_t taken = before + 1;

    auto stopped = std::async(std::launch::async, [&] { recorder.stop({}); });
    EXPECT_TRUE(testing::eventually([&] { return !camera->frame(end + 0.05); })) << "the camera is never given back";
    const std::size_t writtenWhenGone = fed.written();
    EXPECT_FALSE(camera->frame(end + 0.1)) << "the camera is given back";
    stopped.get();

    EXPECT_LT(writtenWhenGone, taken - 10) << "before the frames waiting for the encoder were written";
    const std::vector<Nanoseconds> times = fed.files->times("camera.mp4");
    EXPECT_EQ(times.size(), taken) << "every frame before the end is written, and none after it";
    ASSERT_GE(times.size(), 2u);
    EXPECT_NEAR(std::chrono::duration<double>(times.back() - times[times.size() - 2]).count(), 0.01, 1e-6)
        << "the last one written is the one that came late";
    EXPECT_EQ(std::size_t(fed.reports.count(CaptureHealthEvent::Kind::sample)), taken);
    EXPECT_EQ(fed.reports.count(CaptureHealthEvent::Kind::dropped), 0);
}

TEST(CameraTrackRecorder, PauseInsideAChunkLeavesNoGapAndTheNextChunkStartsAtZero) {
    CameraFixture f;
    auto recorder = f.recorder(std::string("A"), RecordingTrack::screen);  // as in a camera-only take
    recorder->start(f.folder / "screen.mp4");
    std::this_thread::sleep_for(2s);  // the take's length before the pause, the pause's, and after it
    const double pauseCalled = HostClock::now();
    recorder->pause();
    const double pauseReturned = HostClock::now();
    std::this_thread::sleep_for(3s);
    const double resumeCalled = HostClock::now();
    recorder->resume();
    const double resumeReturned = HostClock::now();
    std::this_thread::sleep_for(4s);
    recorder->stop({});
    // The camera's ticks keep their grid through the pause, which runs from the
    // pause call to the resume call: the frame after it follows the one before
    // on that grid, less the whole pause (a sleep overruns its 3 s on a busy
    // machine, and a busy camera skips ticks, so neither is a whole number of
    // frames). The frames left out are those made during the pause, no more.
    constexpr double period = 1.0 / 30;
    const double pauseLength = ((resumeCalled - pauseReturned) + (resumeReturned - pauseCalled)) / 2;
    const double pauseUncertainty = ((resumeReturned - pauseCalled) - (resumeCalled - pauseReturned)) / 2;
    const int mostFramesInPause = static_cast<int>(std::floor((pauseLength + pauseUncertainty) / period)) + 1;

    const auto sealed = f.reports.sealed();
    ASSERT_EQ(sealed.size(), 2u);
    EXPECT_EQ(sealed[1].file, "screen-chunk-0001.mp4");
    int pauses = 0;
    for (const TrackChunk& chunk : sealed) {
        SCOPED_TRACE(chunk.file);
        EXPECT_EQ(chunk.track, RecordingTrack::screen);
        const auto media = testing::decodeMedia(f.folder / chunk.file);
        ASSERT_TRUE(media.opened);
        EXPECT_NEAR(*media.firstTime, 0.0, 1e-6);
        EXPECT_NEAR(media.duration, *chunk.sessionEndSeconds - *chunk.sessionStartSeconds + 1.0 / 30, 0.05);
        for (std::size_t i = 1; i < media.frames.size(); ++i) {
            const double step = media.frames[i].time - media.frames[i - 1].time;
            if (*media.frames[i].number - *media.frames[i - 1].number > 1) {
                // Frames were discarded here: the pause. The next one follows at once.
                ++pauses;
                const double offGrid = std::fmod(step + pauseLength, period);
                EXPECT_LE(std::min(offGrid, period - offGrid), pauseUncertainty + 0.001) << "frame " << i;
                EXPECT_GT(step, 0.0) << "frame " << i;
                EXPECT_LT(step, 1.0) << "frame " << i << ": the pause of 3 s was taken out";
                const int leftOut = *media.frames[i].number - *media.frames[i - 1].number - 1;
                EXPECT_LE(leftOut, mostFramesInPause) << "frame " << i << ", pause " << pauseLength;
            } else {
                EXPECT_LT(step, 1.0) << "frame " << i;  // a loaded machine may skip ticks; the pause was 3 s
            }
        }
    }
    EXPECT_EQ(pauses, 1);
    for (const auto& e : f.reports.health()) EXPECT_EQ(e.track, CaptureTrack::camera);
}

TEST(CameraTrackRecorder, NoFramesForFiveSecondsFailsTheStartAndGivesTheCameraBack) {
    CameraFixture f;
    f.camera->withholdFrames(true);
    auto recorder = f.recorder();
    const auto before = std::chrono::steady_clock::now();
    try {
        recorder->start(f.folder / "camera.mp4");
        FAIL() << "started";
    } catch (const RecordingError& e) {
        EXPECT_EQ(e, RecordingError::deviceUnavailable("camera: no video frames"));
    }
    EXPECT_GE(std::chrono::steady_clock::now() - before, 4900ms);
    EXPECT_FALSE(f.hub->graphLock().isRecording);
    EXPECT_TRUE(testing::eventually([&] { return f.hub->leaseCount() == 0 && !f.hub->isRunning(); }));
    EXPECT_EQ(f.log.lines().back(), "CameraSessionHubLive.unlockGraphForRecording: capture graph unlocked");
    const auto events = f.reports.health();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), CaptureHealthEvent::connected(CaptureTrack::camera, true));
    EXPECT_EQ(events[events.size() - 2], CaptureHealthEvent::failed(CaptureTrack::camera, "camera: no video frames"));
    EXPECT_EQ(events.back(), CaptureHealthEvent::connected(CaptureTrack::camera, false));
    EXPECT_TRUE(f.reports.all().empty());
}

TEST(CameraTrackRecorder, NoCameraFailsTheStartAtOnce) {
    CameraFixture f;
    auto recorder = f.recorder(std::string("missing"));
    try {
        recorder->start(f.folder / "camera.mp4");
        FAIL() << "started";
    } catch (const RecordingError& e) {
        EXPECT_EQ(e, RecordingError::deviceUnavailable("camera: cannot open the device"));
    }
    // No camera was held: none was locked or is given back.
    EXPECT_EQ(f.log.lines().back(), "CameraSessionHubLive.ensureRunning: no camera device resolved for id=missing");
    EXPECT_FALSE(f.log.contains("capture graph"));
    EXPECT_EQ(f.hub->leaseCount(), 0);
    EXPECT_EQ(f.reports.health().back(), CaptureHealthEvent::connected(CaptureTrack::camera, false));
}

// A health report is made with none of the recorder's locks held: a reporter
// that waits on the take's owner (here, for the recorder to be let go) holds
// nothing up.
TEST(CameraTrackRecorder, AReporterThatWaitsDoesNotHoldTheRecorder) {
    CameraFixture f;
    auto recorder = f.recorder();
    std::atomic<bool> armed{false}, claimed{false}, released{false};
    std::promise<void> reporting;
    recorder->setHealthReporter([&](const CaptureHealthEvent& event) {
        if (event.kind != CaptureHealthEvent::Kind::sample || !armed || claimed.exchange(true)) return;
        reporting.set_value();
        for (int i = 0; i < 300 && !released; ++i) std::this_thread::sleep_for(10ms);
    });
    recorder->start(f.folder / "camera.mp4");
    armed = true;
    ASSERT_EQ(reporting.get_future().wait_for(3s), std::future_status::ready);

    const auto begun = std::chrono::steady_clock::now();
    recorder.reset();
    const auto took = std::chrono::steady_clock::now() - begun;
    released = true;
    EXPECT_LT(took, 1s) << "the recorder waited for a report under way";
}

// A camera chunk whose file finishes 8 s after the stop asked for it outlives
// the camera's stop stage: the take is stopped without it, and it reaches
// recording.json and project.json when it is sealed.
TEST(CameraTrackRecorder, AChunkSealedEightSecondsLateStillReachesTheProject) {
    CameraFixture f;
    CameraTrackRecorderLive::Dependencies dependencies;
    dependencies.hub = f.hub.get();
    dependencies.writers = std::make_shared<SlowFinishingWriters>(8s);
    auto camera = std::make_shared<CameraTrackRecorderLive>(std::string("A"), RecordingTrack::camera,
                                                            CaptureTrack::camera, dependencies);
    auto screen = std::make_shared<testing::TestTrackRecorder>("screen", testing::TestTrackRecorder::Kind::screenOnly,
                                                               testing::TestTrackRecorder::Behaviour{}, HostClock::now,
                                                               std::make_shared<testing::CallLog>());
    RecordingConfiguration configuration;
    configuration.captureCamera = true;
    ProjectStore store;
    const std::filesystem::path package = f.folder / "late.brivelproj";
    auto session = std::make_unique<RecordingSession>(store, RecordingTracks{screen, camera, nullptr}, configuration,
                                                      std::nullopt, CursorLayer{}, RecordingSession::Environment{});
    session->start(package, {1280, 720});
    std::this_thread::sleep_for(1500ms);  // the take's length
    EXPECT_EQ(session->stop(), package);
    EXPECT_TRUE(store.loadManifest(package).mediaChunks(MediaTrackRole::camera).empty()) << "not finished yet";
    session.reset();  // the take's owner may be gone when the file finishes

    std::vector<MediaChunkDescriptor> cameraChunks;
    for (int i = 0; i < 100 && cameraChunks.empty(); ++i) {
        std::this_thread::sleep_for(100ms);
        cameraChunks = store.loadManifest(package).mediaChunks(MediaTrackRole::camera);
    }
    ASSERT_EQ(cameraChunks.size(), 1u);
    EXPECT_EQ(cameraChunks[0].relativePath, "camera.mp4");
    EXPECT_GT(cameraChunks[0].mediaDuration, 1.0);
    const RecordingJournal journal = store.loadRecordingJournal(package);
    for (const TrackChunk& chunk : journal.chunks) {
        if (chunk.file == "camera.mp4") {
            EXPECT_EQ(chunk.lifecycle, TrackChunkLifecycle::finalized);
        }
    }
    EXPECT_GT(testing::decodeMedia(package / "camera.mp4").frames.size(), 20u) << "the late file is whole";
}

TEST(CameraTrackRecorder, TakeReusesTheCameraThePreviewRuns) {
    CameraFixture f;
    auto preview = f.hub->acquire(std::string("A"));  // the launcher's preview
    ASSERT_TRUE(preview);
    f.log.clear();
    auto recorder = f.recorder();
    recorder->start(f.folder / "camera.mp4");
    preview.reset();  // the launcher lets go of it once the take records
    EXPECT_FALSE(f.log.contains("session ready"));
    EXPECT_EQ(f.hub->startGeneration(), 1);
    EXPECT_TRUE(testing::eventually([&] { return f.hub->leaseCount() == 1; }));
    EXPECT_TRUE(f.camera->isStreaming());
    recorder->stop({});
    EXPECT_TRUE(testing::eventually([&] { return !f.hub->isRunning(); }));
    EXPECT_EQ(f.reports.sealed().size(), 1u);
    EXPECT_EQ(f.reports.sealed()[0].file, "camera.mp4");
}

}  // namespace
}  // namespace brivel
