// The screen track with system audio, recorded from the test environment's
// Xvfb + openbox and PulseAudio ("sys_out"), checked on the files it writes.
#include "Project/MediaDurationProbe.h"
#include "Foundation/FileLog.h"
#include "Recorder/RecordingContinuation.h"
#include "Recorder/ScreenRestartPolicy.h"
#include "Recorder/ScreenTrackRecorderLive.h"

#include "ChunkReports.h"
#include "FakeChunkWriter.h"
#include "Platform/tests/MediaInspection.h"
#include "Platform/tests/TestWindows.h"
#include "PulseTestSupport.h"
#include "Project/tests/TestSupport.h"
#include "Platform/ThreadPriority.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <cstring>

#include <algorithm>

#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace brivel {
namespace {

using namespace std::chrono_literals;
using testing::ChunkReports;
using testing::TestWindow;

bool ready() { return testing::inTestEnvironment() && std::getenv("DISPLAY"); }

using testing::forEachPicture;
using testing::Picture;

bool near(std::uint32_t a, std::uint32_t b, int tolerance = 40) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance) return false;
    }
    return true;
}

class ScreenTrackRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ready()) GTEST_SKIP() << "needs scripts/test-env";
        dir = std::filesystem::temp_directory_path() / ("screen-track-" + std::to_string(getpid()) + "-" +
                                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }

    std::unique_ptr<ScreenTrackRecorderLive> recorder(std::optional<CaptureTarget> target, CapturePrivacyPolicy policy = {},
                                                      std::optional<std::vector<PrivacyRegion>> regions = std::nullopt) {
        auto factory = std::make_shared<ScreenCaptureSourceFactory>(target, policy, std::string(FileLog::applicationId));
        source = factory->resolve();
        configuration.captureTarget = target;
        configuration.privacyRegions = regions;
        const Dimensions size = configuration.dimensions(source.widthInPoints, source.heightInPoints, source.backingScaleFactor);
        auto made = std::make_unique<ScreenTrackRecorderLive>(factory, configuration, size);
        made->setChunkReporter(reports.reporter());
        made->setHealthReporter(reports.healthReporter());
        return made;
    }

    int droppedScreenFrames() {
        int n = 0;
        for (const auto& e : reports.health())
            if (e.kind == CaptureHealthEvent::Kind::dropped && e.track == CaptureTrack::screen) n += static_cast<int>(e.amount);
        return n;
    }

    std::vector<TrackChunk> finalized(RecordingTrack track) {
        std::vector<TrackChunk> out;
        for (const auto& c : reports.sealed())
            if (c.track == track && c.lifecycle == TrackChunkLifecycle::finalized) out.push_back(c);
        return out;
    }

    std::filesystem::path dir;
    RecordingConfiguration configuration;
    LiveCaptureSource source;
    ChunkReports reports;
};

TEST_F(ScreenTrackRecorderTest, DisplayTakeWritesScreenAndSystemAudioChunksWithoutExcludedWindows) {
    // A repainting client, a bright window of this application, one of an
    // excluded application and a third, ordinary one.
    TestWindow painter({.x = 1200, .y = 600, .width = 400, .height = 300, .color = 0x2040c0, .altColor = 0xc04020,
                        .repaint = true, .wmClass = "painter"});
    TestWindow own({.x = 100, .y = 100, .width = 300, .height = 200, .color = 0xffffff, .wmClass = "brivel",
                    .inThisProcess = true});
    TestWindow secret({.x = 500, .y = 100, .width = 300, .height = 200, .color = 0xffff00, .wmClass = "secretapp"});
    TestWindow plain({.x = 900, .y = 100, .width = 200, .height = 200, .color = 0x00ff00, .wmClass = "plainapp"});
    ASSERT_TRUE(testing::onScreen({&painter, &own, &secret, &plain}));
    const auto tone = dir / "tone.wav";
    testing::writeToneWav(tone, 20, 440, 0.5);
    testing::BackgroundPlayer player(tone, "sys_out");

    auto screen = recorder(std::nullopt, CapturePrivacyPolicy({"secretapp"}, {}));
    screen->start(dir / "screen.mp4");
    std::this_thread::sleep_for(12s);  // the take's length: three chunks
    screen->stop({});
    EXPECT_EQ(screen->recordingWarning(), std::nullopt);
    // Frames are dropped only when the encoder falls a quarter second behind,
    // which a machine shared with other heavy jobs can make it do.
    EXPECT_LE(droppedScreenFrames(), 8);

    const auto screenChunks = finalized(RecordingTrack::screen);
    const auto audioChunks = finalized(RecordingTrack::systemAudio);
    ASSERT_GE(screenChunks.size(), 3u);
    ASSERT_GE(audioChunks.size(), 2u);
    EXPECT_EQ(screenChunks[0].file, "screen.mp4");
    EXPECT_EQ(screenChunks[1].file, "screen-chunk-0001.mp4");
    EXPECT_EQ(audioChunks[0].file, "system-audio.m4a");
    EXPECT_EQ(audioChunks[1].file, "system-audio-chunk-0001.m4a");

    double span = 0;
    int frames = 0;
    for (const auto& c : screenChunks) {
        ASSERT_TRUE(c.sessionStartSeconds && c.sessionEndSeconds);
        span += *c.sessionEndSeconds - *c.sessionStartSeconds;
        const int decoded = forEachPicture(dir / c.file, [&](const Picture& p) {
            ASSERT_EQ(p.width, 1920);
            ASSERT_EQ(p.height, 1080);
            EXPECT_FALSE(near(p.at(250, 200), 0xffffff)) << c.file << " at " << p.time << ": this application's window";
            EXPECT_FALSE(near(p.at(650, 200), 0xffff00)) << c.file << " at " << p.time << ": the excluded application";
            EXPECT_TRUE(near(p.at(1000, 200), 0x00ff00)) << c.file << " at " << p.time << ": the ordinary window";
        });
        frames += decoded;
    }
    EXPECT_GT(span, 11.0);
    // A tick that comes late on a busy machine is skipped, never bunched up; the
    // benchmark holds the 1 % figure on a machine with room to spare.
    EXPECT_NEAR(frames, 30 * span, 30 * span * 0.1) << "30 fps for the whole take";
    for (std::size_t i = 1; i < screenChunks.size(); ++i)
        EXPECT_DOUBLE_EQ(*screenChunks[i].sessionStartSeconds, *screenChunks[i - 1].sessionEndSeconds);

    for (const auto& chunks : {screenChunks, audioChunks})
        for (const auto& c : chunks) EXPECT_EQ(c.mediaDurationSeconds, MediaDurationProbe::duration(dir / c.file)) << c.file;

    const auto audio = testing::decodeMedia(dir / audioChunks[0].file);
    ASSERT_TRUE(audio.opened);
    EXPECT_EQ(audio.codec, "aac");
    EXPECT_EQ(audio.sampleRate, 48000);
    EXPECT_GT(audio.rms(0.5, 4.0), 0.1) << "the tone played to the default output";
    // System audio runs before the first screen frame, so both tracks start together.
    EXPECT_LT(*audioChunks[0].sessionStartSeconds, 1.0 / 30);
}

TEST_F(ScreenTrackRecorderTest, AreaAndWindowTargetsRecordWhatTheyName) {
    TestWindow top({.x = 0, .y = 0, .width = 1920, .height = 540, .color = 0xff0000, .wmClass = "topapp"});
    TestWindow bottom({.x = 0, .y = 540, .width = 1920, .height = 540, .color = 0x0000ff, .wmClass = "bottomapp"});
    ASSERT_TRUE(testing::onScreen({&top, &bottom}));
    struct Case { CaptureAreaPreset preset; std::uint32_t color; int width; int height; };
    for (const Case& c : {Case{CaptureAreaPreset::topHalf, 0xff0000, 1920, 540}, Case{CaptureAreaPreset::bottomHalf, 0x0000ff, 1920, 540}}) {
        SCOPED_TRACE(static_cast<int>(c.preset));
        std::filesystem::remove_all(dir / "take");
        std::filesystem::create_directories(dir / "take");
        auto screen = recorder(CaptureTarget::area(ScreenContentSourceLive().content().displays.front().id, c.preset));
        ASSERT_EQ(source.cursorFrame.y, c.preset == CaptureAreaPreset::topHalf ? 0 : 540);
        screen->start(dir / "take" / "screen.mp4");
        std::this_thread::sleep_for(1500ms);  // the take's length
        screen->stop({});
        int frames = forEachPicture(dir / "take" / "screen.mp4", [&](const Picture& p) {
            EXPECT_EQ(p.height * 1920, p.width * 540) << "the area's shape";
            EXPECT_TRUE(near(p.at(p.width / 2, p.height / 2), c.color));
            EXPECT_TRUE(near(p.at(p.width / 2, p.height / 4), c.color));  // clear of the title bar
            EXPECT_TRUE(near(p.at(p.width / 2, p.height - 8), c.color));
        });
        EXPECT_GT(frames, 0);
    }
}

TEST_F(ScreenTrackRecorderTest, WindowTargetRecordsOnlyThatWindowAndFollowsIt) {
    TestWindow followed({.x = 300, .y = 200, .width = 640, .height = 360, .color = 0x00ff00, .wmClass = "followedapp"});
    ASSERT_TRUE(testing::onScreen({&followed}));
    auto screen = recorder(CaptureTarget{CaptureWindowTarget{followed.id(), "followedapp", std::nullopt}});
    EXPECT_EQ(source.widthInPoints, 640);
    screen->start(dir / "screen.mp4");
    std::this_thread::sleep_for(700ms);  // the take's length before the window moves, and after
    ASSERT_EQ(std::system(("xdotool windowmove " + std::to_string(followed.id()) + " 900 500 >/dev/null 2>&1").c_str()), 0);
    std::this_thread::sleep_for(700ms);
    screen->stop({});
    const int frames = forEachPicture(dir / "screen.mp4", [&](const Picture& p) {
        EXPECT_EQ(p.width * 360, p.height * 640);
        EXPECT_TRUE(near(p.at(4, 4), 0x00ff00));
        EXPECT_TRUE(near(p.at(p.width - 4, p.height - 4), 0x00ff00));
    });
    EXPECT_GT(frames, 0);
}

struct FixedElements : ScreenElementPrivacyProviding {
    std::optional<std::vector<PrivacyRegion>> answer;
    std::optional<std::vector<PrivacyRegion>> regions(const CaptureDesktopRect&, const std::optional<CaptureTarget>&,
                                                      std::optional<double>) override {
        return answer;
    }
};

TEST_F(ScreenTrackRecorderTest, FixedRegionsAreBlackInEveryFrameAndStaleElementAnswersDropFrames) {
    TestWindow white({.x = 200, .y = 150, .width = 1600, .height = 800, .color = 0xffffff, .altColor = 0xf0f0f0,
                      .repaint = true, .wmClass = "whiteapp"});
    ASSERT_TRUE(testing::onScreen({&white}));
    PrivacyRegion region;
    region.id = "r1";
    region.x = 0.25;
    region.y = 0.25;
    region.width = 0.5;
    region.height = 0.5;
    region.mode = PrivacyRegion::Mode::solid;
    auto screen = recorder(std::nullopt, {}, std::vector<PrivacyRegion>{region});
    screen->start(dir / "screen.mp4");
    std::this_thread::sleep_for(1s);  // the take's length before elements are picked, and after
    auto elements = std::make_shared<FixedElements>();  // elements picked, no current answer
    screen->setElementPrivacyProvider(elements);
    const int droppedBefore = droppedScreenFrames();
    std::this_thread::sleep_for(1s);
    screen->stop({});
    EXPECT_GT(droppedScreenFrames() - droppedBefore, 0) << "frames without a current element answer";
    std::vector<double> times;
    forEachPicture(dir / "screen.mp4", [&](const Picture& p) {
        times.push_back(p.time);
        EXPECT_TRUE(near(p.at(p.width / 2, p.height / 2), 0x000000)) << "inside the fixed region at " << p.time;
        EXPECT_TRUE(near(p.at(300, 250), 0xffffff)) << "outside it";
    });
    ASSERT_GE(times.size(), 3u);
    // Only the frozen last frame that stop appends (to meet the audio's end) comes later.
    EXPECT_LT(times[times.size() - 2], 1.5) << "nothing was written once the element answer went stale";
}

TEST_F(ScreenTrackRecorderTest, StreamDeathsRestartIntoContinuationFilesThreeTimesAtMost) {
    TestWindow painter({.x = 100, .y = 100, .width = 300, .height = 200, .color = 0xffffff, .altColor = 0x000000,
                        .repaint = true, .wmClass = "painter"});
    ASSERT_TRUE(testing::onScreen({&painter}));
    // System sound playing throughout, so that each continuation has sound of its own.
    const auto tone = dir / "tone.wav";
    testing::writeToneWav(tone, 40, 440, 0.5);
    testing::BackgroundPlayer player(tone, "sys_out");
    const auto systemSoundBlocks = [&] {
        int n = 0;
        for (const auto& e : reports.health())
            if (e.kind == CaptureHealthEvent::Kind::sample && e.track == CaptureTrack::systemAudio) ++n;
        return n;
    };
    auto screen = recorder(std::nullopt);
    screen->start(dir / "screen.mp4");
    for (std::size_t death = 1; death <= 4; ++death) {
        std::this_thread::sleep_for(700ms);  // the stream's life before it dies
        ASSERT_TRUE(screen->breakStreamConnection()) << "death " << death;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (death <= 3 && screen->screenContinuations().size() < death && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(screen->screenContinuations().size(), std::min<std::size_t>(death, 3)) << "restarts after death " << death;
        // A restarted stream's system sound comes up to two seconds after its picture: the
        // continuation lives until its sound has begun.
        const int soundBefore = systemSoundBlocks();
        while (death <= 3 && systemSoundBlocks() == soundBefore && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(1200ms);  // room for a fourth restart, which must not come: nothing to wait for
    screen->stop({});
    const auto continuations = screen->screenContinuations();
    ASSERT_EQ(continuations.size(), 3u);
    EXPECT_EQ(continuations[0].file, "screen-continued-1.mp4");
    EXPECT_EQ(continuations[2].file, "screen-continued-3.mp4");
    EXPECT_TRUE(std::filesystem::exists(dir / "screen-continued-1.mp4"));
    EXPECT_TRUE(std::filesystem::exists(dir / "system-audio-continued-1.m4a"));
    EXPECT_GT(forEachPicture(dir / "screen-continued-1.mp4", [](const Picture&) {}), 0);
    ASSERT_TRUE(screen->recordingWarning());
    EXPECT_EQ(screen->recordingWarning()->rfind("stream stopped: ", 0), 0u) << *screen->recordingWarning();
    // The continuation carries on the take's session time after the gap.
    double lastEnd = 0;
    for (const auto& c : finalized(RecordingTrack::screen)) {
        if (c.file == "screen-continued-1.mp4") {
            EXPECT_GT(*c.sessionStartSeconds, lastEnd);
        }
        if (c.file == "screen.mp4") lastEnd = *c.sessionEndSeconds;
    }
}

TEST(ScreenTrackNames, ContinuationAndSystemAudioFiles) {
    EXPECT_EQ(ScreenTrackRecorderLive::systemAudioInitialURL("/p/screen.mp4"), "/p/system-audio.m4a");
    EXPECT_EQ(ScreenTrackRecorderLive::systemAudioInitialURL("/p/screen-continued-2.mp4"), "/p/system-audio-continued-2.m4a");
    EXPECT_EQ(ScreenTrackRecorderLive::systemAudioInitialURL("/p/take.mp4"), "/p/system-audio-take.m4a");
    EXPECT_EQ(RecordingContinuation::continuationURL("/p/screen.mp4", 0), "/p/screen-continued-1.mp4");
    EXPECT_EQ(RecordingContinuation::continuationURL("/p/screen", 2), "/p/screen-continued-2");
    EXPECT_EQ(ScreenRestartPolicy::decide(2), ScreenRestartPolicy::Decision::attempt);
    EXPECT_EQ(ScreenRestartPolicy::decide(3), ScreenRestartPolicy::Decision::giveUp);
}


// ---- the sample path and restarts, on streams the test drives frame by frame ----

struct DrivenScreen : ScreenContentSource, ScreenStreamFactory {
    std::mutex mutex;
    std::condition_variable changed;
    ScreenStream::OnFrame onFrame;
    ScreenStream::OnStop onStop;
    int starts = 0;
    bool holdResolve = false;  // content() waits while set
    int resolving = 0;         // content() calls under way

    ScreenContent content() override {
        std::unique_lock lock(mutex);
        ++resolving;
        changed.notify_all();
        changed.wait(lock, [&] { return !holdResolve; });
        --resolving;
        ScreenContent c;
        c.displays = {{1, "screen", {0, 0, 1920, 1080}, true}};
        return c;
    }

    struct Stream : ScreenStream {
        DrivenScreen& owner;
        explicit Stream(DrivenScreen& o) : owner(o) {}
        void start(const ScreenStreamConfiguration&, OnFrame f, OnStop s) override {
            std::lock_guard lock(owner.mutex);
            owner.onFrame = std::move(f);
            owner.onStop = std::move(s);
            ++owner.starts;
        }
        void stop() override {
            std::lock_guard lock(owner.mutex);
            owner.onFrame = nullptr;
            owner.onStop = nullptr;
        }
    };
    std::unique_ptr<ScreenStream> make() override { return std::make_unique<Stream>(*this); }

    // A picture whose every byte is `fill`.
    void frame(double seconds, int fill = 0) {
        ScreenStream::OnFrame f;
        {
            std::lock_guard lock(mutex);
            f = onFrame;
        }
        VideoFramePtr picture(av_frame_alloc());
        picture->format = AV_PIX_FMT_BGR0;
        picture->width = 64;
        picture->height = 36;
        av_frame_get_buffer(picture.get(), 0);
        std::memset(picture->data[0], fill, static_cast<std::size_t>(picture->linesize[0]) * picture->height);
        if (f) f({ScreenFrame::Status::complete, Nanoseconds(static_cast<std::int64_t>(seconds * 1e9)), shareVideoFrame(std::move(picture))});
    }
    // Word from the stream that the screen is unchanged since its last picture.
    void idle(double seconds) {
        ScreenStream::OnFrame f;
        {
            std::lock_guard lock(mutex);
            f = onFrame;
        }
        if (f) f({ScreenFrame::Status::idle, Nanoseconds(static_cast<std::int64_t>(seconds * 1e9)), nullptr});
    }
    void die() {
        ScreenStream::OnStop s;
        {
            std::lock_guard lock(mutex);
            s = onStop;
            onFrame = nullptr;
        }
        if (s) s(ScreenCaptureError(ScreenCaptureError::Kind::connectionLost, "the connection to the X server was lost"));
    }
    void hold(bool on) {
        std::lock_guard lock(mutex);
        holdResolve = on;
        changed.notify_all();
    }
    // Whether a restart came to resolve its source (where hold() keeps it) within 10 s.
    bool restartResolving() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return resolving > 0; });
    }
};

struct SilentAudio : AudioCapture {
    void start(const Options&, OnSamples, OnLost) override {}
    void stop() override {}
};

// System audio the test hands over block by block (10 ms of stereo silence each).
struct DrivenAudio : AudioCapture {
    std::mutex mutex;
    OnSamples onSamples;
    void start(const Options&, OnSamples samples, OnLost) override {
        {
            std::lock_guard lock(mutex);
            onSamples = samples;
        }
        block(0.0);  // flowing at once: the start need not wait for it
    }
    void stop() override {
        std::lock_guard lock(mutex);
        onSamples = nullptr;
    }
    void block(double seconds) { deliver(Nanoseconds(static_cast<std::int64_t>(seconds * 1e9))); }
    // A block the capture could not place in time: lost to the take.
    void lostBlock() { deliver(std::nullopt); }

private:
    void deliver(std::optional<Nanoseconds> capturedAt) {
        OnSamples f;
        {
            std::lock_guard lock(mutex);
            f = onSamples;
        }
        auto samples = std::make_shared<AudioBlock>();
        samples->channels = 2;
        samples->samples.assign(960, 0.0f);
        MediaSample sample;
        if (capturedAt) {
            sample.presentationTime = *capturedAt;
            sample.duration = nanosecondsPerSecond / 100;
        }
        sample.audio = samples;
        if (f) f(sample);
    }
};

class ScreenTrackLogicTest : public ::testing::Test {
protected:
    // The fake screen, silent system audio, the fake chunk files and the test's clock.
    ScreenTrackRecorderLive::Dependencies dependencies() {
        ScreenTrackRecorderLive::Dependencies deps;
        deps.streams = screen;
        deps.systemAudio = std::make_shared<SilentAudio>();
        deps.systemAudioDevice = [] { return std::optional<std::string>(); };
        deps.writers = std::make_shared<testing::FakeChunkWriterFactory>(files);
        deps.clock = [this] { return now.load(); };
        deps.firstFrameGraceSeconds = 0.2;
        return deps;
    }
    // `audio`: the system audio the test drives; silent when none.
    std::unique_ptr<ScreenTrackRecorderLive> make(std::optional<std::string> systemAudioDevice = std::nullopt,
                                                  double finishLimitSeconds = 5.0,
                                                  std::shared_ptr<AudioCapture> audio = nullptr) {
        ScreenTrackRecorderLive::Dependencies deps = dependencies();
        if (audio) deps.systemAudio = std::move(audio);
        deps.systemAudioDevice = [systemAudioDevice] { return systemAudioDevice; };
        deps.finishLimitSeconds = finishLimitSeconds;
        deps.maxQueuedFrames = 1000;  // the test hands frames over faster than real time
        auto factory = std::make_shared<ScreenCaptureSourceFactory>(std::nullopt, CapturePrivacyPolicy{}, std::nullopt, screen);
        auto made = std::make_unique<ScreenTrackRecorderLive>(factory, RecordingConfiguration{}, Dimensions{64, 36}, deps);
        made->setChunkReporter(reports.reporter());
        return made;
    }
    std::vector<TrackChunk> finalizedOf(RecordingTrack track) {
        std::vector<TrackChunk> out;
        for (const auto& c : reports.sealed())
            if (c.track == track && c.lifecycle == TrackChunkLifecycle::finalized) out.push_back(c);
        // Chunks are finished on their own jobs, so their seal reports may arrive in any order.
        std::sort(out.begin(), out.end(), [](const TrackChunk& x, const TrackChunk& y) { return x.sequence < y.sequence; });
        return out;
    }
    void frames(double from, double to) {
        for (double t = from; t < to - 1e-9; t += 1.0 / 30) screen->frame(t);
    }
    void drain(ScreenTrackRecorderLive& r) { r.updatePrivacyRegions({}); }  // returns once the queue has run

    std::shared_ptr<DrivenScreen> screen = std::make_shared<DrivenScreen>();
    std::shared_ptr<testing::FakeChunkFiles> files = std::make_shared<testing::FakeChunkFiles>();
    std::atomic<double> now{100.0};
    ChunkReports reports;
};

TEST_F(ScreenTrackLogicTest, PausesLeaveNoGapAndChunksRotateOnTheNormalizedClock) {
    auto r = make();
    r->start("/tmp/take/screen.mp4");
    frames(10.0, 12.0);
    drain(*r);
    now = 12.0;
    r->pause();
    frames(12.0, 22.0);  // ten seconds while paused: not written
    drain(*r);
    now = 22.0;
    r->resume();
    frames(22.0, 26.5);
    r->stop({});
    const auto first = files->times("screen.mp4");
    const auto second = files->times("screen-chunk-0001.mp4");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(first.front(), Nanoseconds(0));
    for (std::size_t i = 1; i < first.size(); ++i) EXPECT_LT(first[i] - first[i - 1], std::chrono::milliseconds(100)) << "no pause gap";
    EXPECT_NEAR(brivel::secondsOf(first.back()), 5.0, 0.05) << "rotation 5 normalized seconds in";
    const auto sealed = finalizedOf(RecordingTrack::screen);
    ASSERT_GE(sealed.size(), 2u);
    EXPECT_DOUBLE_EQ(*sealed[0].sessionEndSeconds, *sealed[1].sessionStartSeconds);
}

TEST_F(ScreenTrackLogicTest, FramesAndSoundAreJudgedByWhenTheyWereCapturedNotWhenTheyArrive) {
    // Frames wait for a busy encoder and sound reaches the recorder some way behind
    // its capture: what was captured before the pause is recorded however late it
    // arrives, what was captured during it is not, even when it arrives after the
    // resume, and both tracks go on without a gap.
    auto audio = std::make_shared<DrivenAudio>();
    auto made = make("monitor", 5.0, audio);
    ScreenTrackRecorderLive& r = *made;
    const auto sound = [&](int fromCentis, int toCentis) {
        for (int k = fromCentis; k < toCentis; ++k) audio->block(k / 100.0);
    };
    r.start("/tmp/take/screen.mp4");
    frames(10.0, 11.0);
    sound(1000, 1100);
    now = 12.0;
    r.pause();
    frames(11.0, 12.0);  // captured before the pause, handed over after it
    sound(1100, 1200);
    frames(12.0, 13.0);  // captured during it
    drain(r);
    now = 14.0;
    r.resume();
    frames(13.0, 14.0);  // captured during it, handed over after the resume
    sound(1200, 1400);
    frames(14.0, 15.0);
    sound(1400, 1496);  // ends before the last frame: the stop adds no frozen frame to reach it
    r.stop({});

    struct Track { const char* file; std::size_t written; Nanoseconds step; };
    const Track tracks[] = {
        {"screen.mp4", 90, Nanoseconds(nanosecondsPerSecond / 30)},
        {"system-audio.m4a", 296, Nanoseconds(nanosecondsPerSecond / 100)},
    };
    for (const Track& t : tracks) {
        SCOPED_TRACE(t.file);
        const auto times = files->times(t.file);
        ASSERT_EQ(times.size(), t.written) << "two seconds before the pause and one after it";
        EXPECT_EQ(times.front(), Nanoseconds(0));
        for (std::size_t i = 1; i < times.size(); ++i)
            ASSERT_NEAR(double((times[i] - times[i - 1]).count()), double(t.step.count()), 1e6) << "at " << i;
    }
}

TEST_F(ScreenTrackLogicTest, SystemAudioWhoseFirstSoundComesLateOpensWithSilenceFromTheFirstFrame) {
    // An output with nothing to play hands its monitor the first sound up to two
    // seconds after the capture began; the take does not wait for it.
    struct Case { const char* name; double firstSound; double chunkStart; double silence; };
    const Case cases[] = {
        {"with the first frame: nothing to fill", 10.0, 0.0, 0.0},
        {"a little late: silence up to it", 10.0135, 0.0, 0.0135},
        {"late as an idle output is", 11.73, 0.0, 1.73},
        {"later than a chunk lasts: the track begins with it", 16.2, 6.2, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files = std::make_shared<testing::FakeChunkFiles>();
        reports.clear();
        auto audio = std::make_shared<DrivenAudio>();
        auto made = make("monitor", 5.0, audio);
        ScreenTrackRecorderLive& r = *made;
        r.start("/tmp/take/screen.mp4");
        frames(10.0, c.firstSound);
        for (int k = 0; k < 100; ++k) {
            const double t = c.firstSound + k / 100.0;
            if (k % 3 == 0) screen->frame(t);
            audio->block(t);
        }
        r.stop({});

        const auto sealed = finalizedOf(RecordingTrack::systemAudio);
        ASSERT_FALSE(sealed.empty());
        EXPECT_NEAR(*sealed[0].sessionStartSeconds, c.chunkStart, 1e-6);
        const auto times = files->times("system-audio.m4a");
        std::vector<Nanoseconds> lengths;
        {
            std::lock_guard guard(files->mutex);
            lengths = files->lengths["system-audio.m4a"];
        }
        const std::size_t blocks = c.silence > 0 ? 101 : 100;
        ASSERT_EQ(times.size(), blocks);
        EXPECT_EQ(times.front(), Nanoseconds(0));
        if (c.silence > 0) {
            EXPECT_EQ(lengths.front(), Nanoseconds(std::llround(c.silence * 1e9))) << "silence to the sample";
            EXPECT_EQ(times[1], lengths.front()) << "the first sound where it was captured";
        }
    }
}

TEST_F(ScreenTrackLogicTest, StopWaitsForARestartUnderWayWhichThenGivesUp) {
    auto r = make();
    r->start("/tmp/take/screen.mp4");
    frames(1.0, 2.0);
    drain(*r);
    screen->hold(true);  // the restart will block while resolving its source
    screen->die();
    EXPECT_TRUE(screen->restartResolving());
    auto stopping = std::async(std::launch::async, [&] { r->stop({}); });
    EXPECT_EQ(stopping.wait_for(300ms), std::future_status::timeout) << "stop waits for the restart";
    screen->hold(false);
    ASSERT_EQ(stopping.wait_for(5s), std::future_status::ready);
    stopping.get();
    EXPECT_TRUE(r->screenContinuations().empty());
    EXPECT_EQ(screen->starts, 1) << "no stream was started after the stop began";
    for (const auto& c : reports.all()) {
        if (c.lifecycle != TrackChunkLifecycle::open) continue;
        bool ended = false;
        for (const auto& d : reports.sealed()) ended |= d.file == c.file;
        EXPECT_TRUE(ended) << c.file << " was left open";
    }
}

TEST_F(ScreenTrackLogicTest, StallRecoveryRestartsIntoAContinuationAndClearsTheStallWarning) {
    auto r = make();
    r->start("/tmp/take/screen.mp4");
    frames(1.0, 2.0);
    drain(*r);
    r->recoverStalledStream();
    EXPECT_EQ(screen->starts, 2);
    ASSERT_EQ(r->screenContinuations().size(), 1u);
    EXPECT_EQ(r->screenContinuations()[0].file, "screen-continued-1.mp4");
    frames(3.0, 4.0);
    r->stop({});
    EXPECT_FALSE(files->times("screen-continued-1.mp4").empty());
    EXPECT_EQ(r->recordingWarning(), std::nullopt) << "no stall warning after a successful restart";
}

// A system sound that brought nothing before the stop (a take stopped at once, a silent monitor)
// lost nothing: the take is whole, without that track. Only what was recorded and then not
// saved makes the track partial.
TEST_F(ScreenTrackLogicTest, OnlySystemAudioThatWasRecordedAndLostMakesTheTrackPartial) {
    struct Case {
        const char* name;
        std::optional<std::string> device;
        std::optional<std::string> warning;
    };
    const Case cases[] = {
        {"switched off or no output", std::nullopt, std::nullopt},
        {"a monitor that never sent a block", "monitor", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        auto r = make(c.device);
        r->start("/tmp/take/screen.mp4");
        frames(1.0, 2.0);
        r->stop({});
        EXPECT_EQ(r->recordingWarning(), c.warning);
        bool systemAudioReported = false;
        for (const auto& chunk : reports.all()) systemAudioReported |= chunk.track == RecordingTrack::systemAudio;
        EXPECT_EQ(systemAudioReported, c.device.has_value()) << "no journal entry for a track that was never recorded";
    }
}

TEST_F(ScreenTrackLogicTest, AChunkThatFinishesAfterItsTimeLimitIsKeptAndReportedSealed) {
    files->finishDelay = 600ms;
    auto r = make(std::nullopt, 0.2);
    r->start("/tmp/take/screen.mp4");
    frames(1.0, 2.0);
    r->stop({});
    {
        std::lock_guard guard(files->mutex);
        EXPECT_TRUE(files->finished.count("screen.mp4"));
        EXPECT_FALSE(files->cancelled.count("screen.mp4")) << "a cancel removes the finished file";
    }
    const auto sealed = finalizedOf(RecordingTrack::screen);
    ASSERT_EQ(sealed.size(), 1u);
    EXPECT_EQ(sealed[0].file, "screen.mp4");

    // A file that does not finish completely is still abandoned.
    reports.clear();
    files = std::make_shared<testing::FakeChunkFiles>();
    files->failFinish = true;
    auto failing = make();
    failing->start("/tmp/take/screen.mp4");
    frames(1.0, 2.0);
    EXPECT_ANY_THROW(failing->stop({}));
    std::lock_guard guard(files->mutex);
    EXPECT_TRUE(files->cancelled.count("screen.mp4"));
}

TEST_F(ScreenTrackLogicTest, ATakeThrownAwayAbandonsItsFilesWithoutFinishingThem) {
    files->finishDelay = 600ms;  // finishing a file encodes what waits inside the encoder
    auto r = make();
    r->start("/tmp/take/screen.mp4");
    frames(1.0, 2.0);
    drain(*r);
    const auto before = std::chrono::steady_clock::now();
    r->discard({});
    EXPECT_LT(std::chrono::steady_clock::now() - before, 400ms);
    std::lock_guard guard(files->mutex);
    EXPECT_TRUE(files->finished.empty());
    EXPECT_TRUE(files->cancelled.count("screen.mp4"));
}

TEST_F(ScreenTrackLogicTest, ACancelledStopDoesNotWaitForARestart) {
    auto r = make();
    r->start("/tmp/take/screen.mp4");
    frames(1.0, 2.0);
    drain(*r);
    screen->hold(true);  // the restart blocks while resolving its source
    screen->die();
    EXPECT_TRUE(screen->restartResolving());
    std::stop_source cancel;
    auto stopping = std::async(std::launch::async, [&] { r->stop(cancel.get_token()); });
    EXPECT_EQ(stopping.wait_for(200ms), std::future_status::timeout);
    cancel.request_stop();
    EXPECT_EQ(stopping.wait_for(1s), std::future_status::ready) << "the session's cancel ends the wait";
    screen->hold(false);
}

TEST_F(ScreenTrackLogicTest, TheAudioClockRotatesAStillScreenButNotOneWhoseFramesAreOnTheirWay) {
    // A sound block stamped just past the 5 s mark can be handled before a frame
    // captured just before it. While frames flow, that frame rotates the screen:
    // rotating at the sound's time would seed the new chunk with the older picture
    // and drop the newer one. A screen that has gone still is rotated by the sound.
    for (const bool still : {false, true}) {
        SCOPED_TRACE(still ? "still screen" : "moving screen");
        files = std::make_shared<testing::FakeChunkFiles>();
        auto audio = std::make_shared<DrivenAudio>();
        auto made = make("monitor", 5.0, audio);
        ScreenTrackRecorderLive& r = *made;
        ChunkReports chunks;  // this round's reports only
        r.setChunkReporter(chunks.reporter());
        std::atomic<int> dropped{0};
        r.setHealthReporter([&](const CaptureHealthEvent& e) {
            if (e.track == CaptureTrack::screen && e.kind == CaptureHealthEvent::Kind::dropped) dropped += int(e.amount);
        });
        r.start("/tmp/take/screen.mp4");
        frames(10.0, still ? 12.0 : 15.0);  // the last frame before the mark is at 14.967
        for (double t = 10.0; t < 15.0; t += 0.01) audio->block(t);
        audio->block(15.004);
        if (!still) frames(15.0, 16.0);
        for (double t = 15.014; t < 16.0; t += 0.01) audio->block(t);
        r.stop({});
        EXPECT_EQ(dropped.load(), 0);
        const auto second = files->times("screen-chunk-0001.mp4");
        ASSERT_FALSE(second.empty());
        std::vector<TrackChunk> sealed;
        for (const auto& c : chunks.sealed())
            if (c.track == RecordingTrack::screen && c.lifecycle == TrackChunkLifecycle::finalized) sealed.push_back(c);
        std::sort(sealed.begin(), sealed.end(), [](const TrackChunk& x, const TrackChunk& y) { return x.sequence < y.sequence; });
        ASSERT_GE(sealed.size(), 2u);
        EXPECT_NEAR(*sealed[1].sessionStartSeconds, still ? 5.004 : 5.0, 1e-6);
        if (!still) {
            // The frame at the mark opens the chunk, the next one follows a frame period on.
            ASSERT_GE(second.size(), 2u);
            EXPECT_EQ(second[0], Nanoseconds(0));
            EXPECT_NEAR(double(second[1].count()), 1e9 / 30, 1e6);
        }
    }
}

// Over a hundred switches, with frames jittered as grabs deliver them and a pause between,
// every chunk begins at the first frame from its five seconds of the take on: counted from
// each chunk's own first frame, the switches fell further behind at each one (2 s by the
// hundredth), away from the take's other tracks.
TEST_F(ScreenTrackLogicTest, ChunksBeginEveryFiveSecondsOfTheTakeOverAHundredSwitches) {
    auto r = make();
    r->start("/tmp/take/screen.mp4");
    constexpr double period = 1.0 / 30, jitter = 0.003;
    std::uint32_t seed = 11;
    const auto framesFrom = [&](double from, int count) {
        for (int i = 0; i < count; ++i) {
            seed = seed * 1664525u + 1013904223u;
            screen->frame(from + i * period + (double(seed >> 8) / double(1u << 24) * 2 - 1) * jitter);
            if (i % 200 == 199) drain(*r);
        }
        drain(*r);
    };
    framesFrom(10.0, 30 * 200);  // 200 s
    now = 210.0;
    r->pause();
    now = 217.0;
    r->resume();
    framesFrom(217.0, 30 * 307 + 15);  // 307.5 s more
    r->stop({});
    const auto sealed = finalizedOf(RecordingTrack::screen);
    ASSERT_GE(sealed.size(), 102u);
    for (std::size_t c = 0; c < sealed.size(); ++c) {
        SCOPED_TRACE(c);
        ASSERT_EQ(sealed[c].sequence, int(c));
        const double start = *sealed[c].sessionStartSeconds;
        ASSERT_GE(start, 5.0 * double(c) - 2 * jitter - 1e-6);
        ASSERT_LT(start, 5.0 * double(c) + period + 2 * jitter + 1e-6);
    }
}

TEST_F(ScreenTrackLogicTest, AStillScreenWithoutSystemAudioRotatesEveryFiveSecondsAndLastsUntilTheStop) {
    // One picture, then only word that nothing changed, for 12 seconds: the take is
    // 12 seconds of that picture in 5-second chunks, not one file of one frame.
    auto r = make();
    r->start("/tmp/take/screen.mp4");
    screen->frame(10.0);
    for (double t = 10.0 + 1.0 / 30; t < 22.0; t += 1.0 / 30) screen->idle(t);
    r->stop({});
    const auto sealed = finalizedOf(RecordingTrack::screen);
    ASSERT_EQ(sealed.size(), 3u);
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(*sealed[i].sessionStartSeconds, 5.0 * double(i), 0.04);
        ASSERT_TRUE(sealed[i].sessionEndSeconds);
        if (i + 1 < sealed.size()) {
            EXPECT_DOUBLE_EQ(*sealed[i].sessionEndSeconds, *sealed[i + 1].sessionStartSeconds);
        }
    }
    EXPECT_NEAR(*sealed[2].sessionEndSeconds, 12.0, 0.04);
    // Each chunk opens with the frozen picture at its own time zero and ends with it.
    for (const char* name : {"screen.mp4", "screen-chunk-0001.mp4", "screen-chunk-0002.mp4"}) {
        SCOPED_TRACE(name);
        const auto times = files->times(name);
        ASSERT_GE(times.size(), 2u);
        EXPECT_EQ(times.front(), Nanoseconds(0));
        EXPECT_GE(times.back(), std::chrono::milliseconds(1900));
    }
}

TEST_F(ScreenTrackLogicTest, SoundHandledBeforeTheFirstFrameIsWrittenFromTheFramesTime) {
    // The first frame's grab takes a while, so sound captured after it can reach
    // the recorder first; it belongs to the take all the same.
    auto audio = std::make_shared<DrivenAudio>();
    auto made = make("monitor", 5.0, audio);
    ScreenTrackRecorderLive& r = *made;
    r.start("/tmp/take/screen.mp4");
    for (int k = -10; k < 20; ++k) audio->block(10.0 + k / 100.0);  // from 0.1 s before the frame to 0.2 s past it
    frames(10.0, 11.0);
    for (int k = 20; k < 100; ++k) audio->block(10.0 + k / 100.0);
    r.stop({});

    const auto sound = files->times("system-audio.m4a");
    ASSERT_FALSE(sound.empty());
    EXPECT_EQ(sound.front(), Nanoseconds(0)) << "the block at the frame's time is the first written";
    EXPECT_EQ(sound.size(), 100u) << "every block from the frame on, none before it";
    const auto sealed = finalizedOf(RecordingTrack::systemAudio);
    ASSERT_FALSE(sealed.empty());
    EXPECT_NEAR(*sealed[0].sessionStartSeconds, 0.0, 1e-6);
}

TEST_F(ScreenTrackLogicTest, SoundBeforeTheFirstFrameIsNoDropWhileABlockLostInTheTakeIs) {
    // The monitor delivers from before the first frame: that sound is not part
    // of the take, so leaving it out must not read as system audio dropping.
    auto audio = std::make_shared<DrivenAudio>();
    auto made = make("monitor", 5.0, audio);
    ScreenTrackRecorderLive& r = *made;
    r.setHealthReporter(reports.healthReporter());
    r.start("/tmp/take/screen.mp4");
    for (int k = -300; k < 10; ++k) audio->block(10.0 + k / 100.0);  // 3 s before the frame, more than is held
    frames(10.0, 11.0);
    for (int k = 10; k < 100; ++k) audio->block(10.0 + k / 100.0);
    drain(r);
    const auto droppedSound = [&] {
        int n = 0;
        for (const auto& e : reports.health())
            if (e.kind == CaptureHealthEvent::Kind::dropped && e.track == CaptureTrack::systemAudio) n += int(e.amount);
        return n;
    };
    EXPECT_EQ(droppedSound(), 0);
    audio->lostBlock();
    drain(r);
    EXPECT_EQ(droppedSound(), 1) << "a block lost after the first frame is still a drop";
    r.stop({});
    EXPECT_EQ(files->times("system-audio.m4a").size(), 100u) << "every block from the frame on is written";
}

TEST_F(ScreenTrackLogicTest, AnEncoderThatFallsBehindEncodesTheNextChunksFaster) {
    struct Case { const char* name; int burst; int nextStep; };
    const Case cases[] = {
        {"frames waited: one step faster", 6, 1},
        {"frames neared the end of their room: the fastest at once", 8, VideoChunkFormat::maxSpeedStep},
        {"frames were dropped: the fastest at once", 30, VideoChunkFormat::maxSpeedStep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files = std::make_shared<testing::FakeChunkFiles>();
        files->appendDelay = std::chrono::milliseconds(5);
        ScreenTrackRecorderLive::Dependencies deps = dependencies();
        deps.maxQueuedFrames = 8;
        auto factory = std::make_shared<ScreenCaptureSourceFactory>(std::nullopt, CapturePrivacyPolicy{}, std::nullopt, screen);
        ScreenTrackRecorderLive r(factory, RecordingConfiguration{}, Dimensions{64, 36}, deps);
        // The first picture holds the recorder while the burst is handed over, so that the burst
        // waits whole in the queue whatever the threads' pace.
        struct HoldFirst : ScreenElementPrivacyProviding {
            std::promise<void> held, release;
            bool first = true;
            std::optional<std::vector<PrivacyRegion>> regions(const CaptureDesktopRect&, const std::optional<CaptureTarget>&,
                                                              std::optional<double>) override {
                if (std::exchange(first, false)) {
                    held.set_value();
                    release.get_future().wait();
                }
                return std::vector<PrivacyRegion>{};
            }
        };
        auto hold = std::make_shared<HoldFirst>();
        r.setElementPrivacyProvider(hold);
        r.start("/tmp/take/screen.mp4");
        screen->frame(10.0 - 1.0 / 30);
        hold->held.get_future().wait();
        frames(10.0, 10.0 + c.burst / 30.0);  // handed over at once: the queue fills
        hold->release.set_value();
        drain(r);
        // Then frames no faster than the writer takes them, across two rotations.
        for (double t = 11.0; t < 20.5; t += 1.0 / 30) {
            screen->frame(t);
            drain(r);
        }
        r.stop({});

        const auto stepOf = [&](const std::string& file) {
            std::lock_guard guard(files->mutex);
            return std::get<VideoChunkFormat>(files->formats.at(file)).speedStep;
        };
        EXPECT_EQ(stepOf("screen.mp4"), 0);
        EXPECT_EQ(stepOf("screen-chunk-0001.mp4"), c.nextStep);
        EXPECT_EQ(stepOf("screen-chunk-0002.mp4"), c.nextStep) << "no further step while the encoder keeps up";
    }
}

// Picked elements that move: every answer differs from the one before, so every word that the
// screen is unchanged sends the last picture again with the new regions (a corner of it blurred).
struct MovingElements : ScreenElementPrivacyProviding {
    std::atomic<int> asked{0};
    std::optional<std::vector<PrivacyRegion>> regions(const CaptureDesktopRect&, const std::optional<CaptureTarget>&,
                                                      std::optional<double>) override {
        PrivacyRegion r;
        r.id = "element-" + std::to_string(++asked);
        r.x = r.y = 0.75;
        r.width = r.height = 0.25;
        r.strength = 28;
        return std::vector<PrivacyRegion>{r};
    }
};

// Pictures turned away because the encoder's queue is full are still the screen as it is: the
// word that the screen is unchanged since the newest of them writes that picture, and never an
// older one at the newer time (the picked elements shown where they were, their blur where they
// are); a word about one already replaced by a newer picture turned away sends nothing again.
TEST_F(ScreenTrackLogicTest, WordThatTheScreenIsUnchangedAfterPicturesWereTurnedAwayNeverSendsAnOlderPicture) {
    files->appendDelay = std::chrono::milliseconds(20);
    ScreenTrackRecorderLive::Dependencies deps = dependencies();
    deps.maxQueuedFrames = 8;
    auto factory = std::make_shared<ScreenCaptureSourceFactory>(std::nullopt, CapturePrivacyPolicy{}, std::nullopt, screen);
    ScreenTrackRecorderLive r(factory, RecordingConfiguration{}, Dimensions{64, 36}, deps);
    r.setElementPrivacyProvider(std::make_shared<MovingElements>());
    r.start("/tmp/take/screen.mp4");
    screen->frame(10.0, 1);
    drain(r);
    // At once: the queue fills and the last pictures are turned away, each followed by a word
    // that the screen is unchanged; only the newest of them is still at hand when its word comes.
    double t = 10.0;
    for (int i = 2; i <= 20; ++i) {
        screen->frame(t += 1 / 30.0, i);
        screen->idle(t += 1 / 30.0);
    }
    drain(r);
    r.stop({});

    std::vector<int> written;
    std::vector<Nanoseconds> times;
    {
        std::lock_guard guard(files->mutex);
        written = files->pictures["screen.mp4"];
        times = files->appended["screen.mp4"];
    }
    ASSERT_GE(written.size(), 3u);
    ASSERT_LT(std::count(written.begin(), written.end(), 20), 3) << "some pictures were turned away";
    EXPECT_TRUE(std::is_sorted(written.begin(), written.end())) << "an older picture sent after a newer one";
    EXPECT_EQ(written.back(), 20) << "the screen as the last word found it";
    EXPECT_NEAR(std::chrono::duration<double>(times.back() - times.front()).count(), t - 10.0, 1e-3)
        << "at the time of the last word";
}

// Picked elements whose tracker answers at once, except that it holds the recorder (a blur
// that takes long on a busy machine) for the frame grabbed at `holdAt` until let go, and has
// no answer for frames grabbed in [`noAnswerFrom`, `noAnswerUntil`).
struct SlowElements : ScreenElementPrivacyProviding {
    std::optional<double> holdAt;
    double noAnswerFrom = 0, noAnswerUntil = 0;
    std::promise<void> held, release;
    std::optional<std::vector<PrivacyRegion>> regions(const CaptureDesktopRect&, const std::optional<CaptureTarget>&,
                                                      std::optional<double> at) override {
        if (at && holdAt && std::abs(*at - *holdAt) < 1e-6) {
            held.set_value();
            release.get_future().wait();
        }
        if (at && *at >= noAnswerFrom && *at < noAnswerUntil) return std::nullopt;
        return std::vector<PrivacyRegion>{};
    }
};

// Pictures lost just before a chunk's end (turned away by a busy encoder's full queue, or
// dropped without a privacy answer) leave the chunk's file short of the time at which the next
// chunk begins, and the take's tracks out of step. The chunk's last picture is held to the end.
TEST_F(ScreenTrackLogicTest, PicturesLostBeforeAChunkSwitchLeaveNoGapAtTheChunksEnd) {
    struct Case { const char* name; bool queueFull; };
    for (const Case& c : {Case{"turned away by a full queue", true}, Case{"without a privacy answer", false}}) {
        SCOPED_TRACE(c.name);
        files = std::make_shared<testing::FakeChunkFiles>();
        ScreenTrackRecorderLive::Dependencies deps = dependencies();
        deps.maxQueuedFrames = 8;
        auto factory = std::make_shared<ScreenCaptureSourceFactory>(std::nullopt, CapturePrivacyPolicy{}, std::nullopt, screen);
        ScreenTrackRecorderLive r(factory, RecordingConfiguration{}, Dimensions{64, 36}, deps);
        ChunkReports chunks;
        r.setChunkReporter(chunks.reporter());
        auto elements = std::make_shared<SlowElements>();
        if (c.queueFull) elements->holdAt = 14.0;
        else elements->noAnswerFrom = 14.0, elements->noAnswerUntil = 15.5;
        r.setElementPrivacyProvider(elements);
        r.start("/tmp/take/screen.mp4");
        for (double t = 10.0; t < 14.0 - 1e-9; t += 1.0 / 30) screen->frame(t, 1), drain(r);
        std::thread lost([&] {
            screen->frame(14.0, 2);
            // The first lost picture holds the recorder before the next come: eight wait, the
            // rest are turned away.
            if (c.queueFull) elements->held.get_future().wait();
            for (double t = 14.0 + 1.0 / 30; t < 15.5 - 1e-9; t += 1.0 / 30) screen->frame(t, 2);
        });
        lost.join();
        if (c.queueFull) elements->release.set_value();
        drain(r);
        for (double t = 15.5; t < 16.5; t += 1.0 / 30) screen->frame(t, 3), drain(r);
        r.stop({});

        std::vector<TrackChunk> sealed;
        for (const auto& chunk : chunks.sealed())
            if (chunk.track == RecordingTrack::screen && chunk.lifecycle == TrackChunkLifecycle::finalized)
                sealed.push_back(chunk);
        std::sort(sealed.begin(), sealed.end(), [](const TrackChunk& x, const TrackChunk& y) { return x.sequence < y.sequence; });
        ASSERT_EQ(sealed.size(), 2u);
        EXPECT_NEAR(*sealed[0].sessionEndSeconds, 5.5, 1e-6) << "the first picture after the loss begins the next chunk";
        std::vector<Nanoseconds> times, lengths;
        std::vector<int> pictures;
        {
            std::lock_guard guard(files->mutex);
            times = files->appended["screen.mp4"];
            lengths = files->lengths["screen.mp4"];
            pictures = files->pictures["screen.mp4"];
        }
        ASSERT_FALSE(times.empty());
        EXPECT_LT(std::chrono::duration<double>(times[times.size() - 2]).count(), 4.5) << "pictures were lost";
        EXPECT_NEAR(std::chrono::duration<double>(times.back() + lengths.back()).count(),
                    *sealed[0].sessionEndSeconds - *sealed[0].sessionStartSeconds, 1e-3)
            << "the file's pictures reach the chunk's end";
        EXPECT_EQ(pictures.back(), pictures[pictures.size() - 2]) << "the last picture held, not a later one shown early";
        EXPECT_EQ(files->times("screen-chunk-0001.mp4").front(), Nanoseconds(0));
    }
}

// One encoder runs across the chunks: a switch opens a file, not an encoder, and
// forces a key frame. Every chunk decodes on its own from its key frame, and the
// chunks together hold every frame of the take once, in order.
TEST_F(ScreenTrackLogicTest, OneEncoderRunsAcrossTheChunksWhichHoldEveryFrameOnceInOrder) {
    testing::ScratchFolder folder;
    auto live = std::make_shared<MediaChunkWriterFactoryLive>();
    ScreenTrackRecorderLive::Dependencies deps = dependencies();
    deps.writers = live;
    deps.maxQueuedFrames = 1000;  // the test hands frames over faster than real time
    auto factory = std::make_shared<ScreenCaptureSourceFactory>(std::nullopt, CapturePrivacyPolicy{}, std::nullopt, screen);
    ScreenTrackRecorderLive r(factory, RecordingConfiguration{}, Dimensions{64, 36}, deps);
    r.setChunkReporter(reports.reporter());
    r.start(folder / "screen.mp4");
    // 12 s at 30 a second, each picture a grey of its own (in steps of 4, repeating every 2 s),
    // each handled before the next comes, as an encoder that keeps up handles them.
    const auto grey = [](int i) { return (i % 60) * 4; };
    for (int i = 0; i < 360; ++i) screen->frame(10.0 + i / 30.0, grey(i)), drain(r);
    r.stop({});

    EXPECT_EQ(live->encodersOpened(), 1);
    const auto sealed = finalizedOf(RecordingTrack::screen);
    ASSERT_EQ(sealed.size(), 3u);
    std::vector<int> written;
    for (std::size_t k = 0; k < sealed.size(); ++k) {
        SCOPED_TRACE(sealed[k].file);
        const std::filesystem::path file = folder / sealed[k].file;
        const auto media = testing::decodeMedia(file);
        ASSERT_TRUE(media.opened);
        ASSERT_FALSE(media.frames.empty());
        EXPECT_TRUE(media.frames.front().keyFrame);
        EXPECT_NEAR(*media.firstTime, 0.0, 1e-6);
        if (k > 0) EXPECT_DOUBLE_EQ(*sealed[k].sessionStartSeconds, *sealed[k - 1].sessionEndSeconds) << "the spans meet";
        forEachPicture(file, [&](const Picture& p) { written.push_back(int(p.at(32, 18) >> 16)); });
    }
    ASSERT_EQ(written.size(), 360u) << "every frame once";
    for (int i = 0; i < 360; ++i) ASSERT_NEAR(written[std::size_t(i)], grey(i), 3) << "frame " << i << " in its place";
}

TEST_F(ScreenTrackLogicTest, FramesWaitASecondForABusyEncoderBeforeAnyIsDropped) {
    // Every append takes a whole frame period: the writer keeps up with frames
    // in real time, while the test hands them over all at once.
    files->appendDelay = std::chrono::milliseconds(33);
    ScreenTrackRecorderLive::Dependencies deps = dependencies();
    std::atomic<int> dropped{0};
    struct Case { const char* name; Dimensions size; int fps; int kept; };
    const Case cases[] = {
        {"1080p at 30 fps: a second", {1920, 1080}, 30, 30},
        {"2160p at 30 fps: as much as 256 MiB holds, at least 8", {3840, 2160}, 30, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropped = 0;
        RecordingConfiguration configuration;
        configuration.fps = c.fps;
        auto factory = std::make_shared<ScreenCaptureSourceFactory>(std::nullopt, CapturePrivacyPolicy{}, std::nullopt, screen);
        ScreenTrackRecorderLive r(factory, configuration, c.size, deps);
        r.setHealthReporter([&](const CaptureHealthEvent& e) {
            if (e.track == CaptureTrack::screen && e.kind == CaptureHealthEvent::Kind::dropped) dropped += int(e.amount);
        });
        r.start("/tmp/take/screen.mp4");
        drain(r);
        // A stall of the encoder as long as the room: the frames wait.
        for (int i = 0; i < c.kept; ++i) screen->frame(20.0 + i / 30.0);
        drain(r);
        EXPECT_EQ(dropped.load(), 0);
        // A stall twice as long: the room is bounded, and what does not fit is dropped and counted.
        for (int i = 0; i < 2 * c.kept; ++i) screen->frame(30.0 + i / 30.0);
        drain(r);
        EXPECT_GT(dropped.load(), 0);
        r.stop({});
    }
}

TEST_F(ScreenTrackLogicTest, AnEncoderWithFramesPilingUpCatchesUpUntilTheyAreGoneAndAheadOfOtherWorkOnlyNearTheEnd) {
    // Whether this process may favour a thread at all, tried on a throwaway one.
    bool mayFavour = false;
    std::thread([&] { mayFavour = favourCurrentThread(-5); }).join();
    // Room for 8 frames: 4 waiting mean the encoder is behind, 6 that it nears the end of the room.
    struct Case { const char* name; int burst; int mostFavoured; bool stopWhileWaiting; };
    const Case cases[] = {
        {"behind: level with other work, which may still draw", 6, 0, false},
        {"near the end of the room: ahead of other work", 8, -5, false},
        {"the stop waits for the frames waiting: ahead of other work", 6, -5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files = std::make_shared<testing::FakeChunkFiles>();
        files->appendDelay = std::chrono::milliseconds(10);
        ScreenTrackRecorderLive::Dependencies deps = dependencies();
        deps.maxQueuedFrames = 8;
        auto factory = std::make_shared<ScreenCaptureSourceFactory>(std::nullopt, CapturePrivacyPolicy{}, std::nullopt, screen);
        ScreenTrackRecorderLive r(factory, RecordingConfiguration{}, Dimensions{64, 36}, deps);
        r.start("/tmp/take/screen.mp4");
        screen->frame(10.0);
        drain(r);
        if (c.stopWhileWaiting) {
            screen->frame(10.5);  // the queue is empty again before the burst
            drain(r);
            frames(11.0, 11.0 + c.burst / 30.0);
            r.stop({});  // with the burst still waiting
        } else {
            frames(11.0, 11.0 + c.burst / 30.0);  // handed over at once
            drain(r);
            screen->frame(12.0);  // the queue was empty again before this one
            drain(r);
            r.stop({});
        }
        std::vector<int> nice;
        {
            std::lock_guard guard(files->mutex);
            nice = files->appendNiceValues;
        }
        ASSERT_EQ(nice.size(), std::size_t(c.burst + 2));
        EXPECT_EQ(nice.front(), 5) << "a little below ordinary work once the take runs and frames do not wait";
        if (c.stopWhileWaiting) {
            EXPECT_EQ(nice.back(), mayFavour ? -5 : 5) << "the last frames, written while the stop waits for them";
        } else {
            EXPECT_EQ(nice.back(), 5) << "back below ordinary work once the waiting frames are written";
            EXPECT_EQ(*std::min_element(nice.begin(), nice.end()), mayFavour ? c.mostFavoured : 5)
                << "favoured while frames waited, where the system allows it";
        }
    }
}

TEST_F(ScreenTrackLogicTest, ATakeWithoutAnyFrameIsAWriterFailure) {
    auto r = make();
    r->start("/tmp/take/screen.mp4");  // the grace period passes without a frame
    try {
        r->stop({});
        FAIL() << "stop succeeded without a frame";
    } catch (const RecordingError& e) {
        EXPECT_EQ(e.which(), RecordingError::Case::writerFailed);
    }
}

}  // namespace
}  // namespace brivel
