// The microphone track on the test environment's PulseAudio: a tone played
// into "mic_feed" is heard on the virtual microphone "virt_mic".

#include "Recorder/CameraSessionHub.h"
#include "Recorder/DeviceCatalog.h"
#include "Recorder/MicTrackRecorderLive.h"
#include "Recorder/WarmAudioCapture.h"
#include "Platform/V4L2CameraDevice.h"

#include "ChunkReports.h"
#include "Platform/tests/MediaInspection.h"
#include "PulseTestSupport.h"
#include "Project/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace brivel {
namespace {

using namespace std::chrono_literals;
using testing::ChunkReports;

class MicTrackRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::inTestEnvironment()) GTEST_SKIP() << "needs scripts/test-env";
        tone = folder / "tone.wav";
        testing::writeToneWav(tone, 20, 440, 0.5);
    }

    std::unique_ptr<MicTrackRecorderLive> makeRecorder(std::optional<std::string> device = std::nullopt) {
        auto recorder = std::make_unique<MicTrackRecorderLive>(std::move(device));
        recorder->setChunkReporter(reports.reporter());
        recorder->setHealthReporter(reports.healthReporter());
        return recorder;
    }

    testing::ScratchFolder folder;
    std::filesystem::path tone;
    ChunkReports reports;
};

TEST_F(MicTrackRecorderTest, TwelveSecondsOfToneGiveThreeDecodableChunks) {
    testing::BackgroundPlayer player(tone, "mic_feed");
    auto recorder = makeRecorder();
    const double called = HostClock::now();
    recorder->start(folder / "mic.m4a");
    const double returned = HostClock::now();
    ASSERT_TRUE(recorder->startedAtHostTime());
    // The track is anchored where its first block was captured, just after the
    // input opened; a cold input hands that block over only some 0.2 s later,
    // and an anchor taken then would put the voice that much behind the screen.
    EXPECT_GE(*recorder->startedAtHostTime(), called);
    EXPECT_LT(*recorder->startedAtHostTime(), returned - 0.05);
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(12s);  // the take's length: three chunks
    recorder->stop({});
    const double take = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    const auto sealed = reports.sealed();
    ASSERT_EQ(sealed.size(), 3u);
    const char* names[] = {"mic.m4a", "mic-chunk-0001.m4a", "mic-chunk-0002.m4a"};
    double total = 0;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(names[i]);
        const TrackChunk& chunk = sealed[i];
        EXPECT_EQ(chunk.file, names[i]);
        EXPECT_EQ(chunk.lifecycle, TrackChunkLifecycle::finalized);
        EXPECT_NEAR(*chunk.sessionStartSeconds, 5.0 * i, 0.03);
        const auto media = testing::decodeMedia(folder / chunk.file);
        ASSERT_TRUE(media.opened);
        EXPECT_EQ(media.codec, "aac");
        EXPECT_EQ(media.sampleRate, 48000);
        EXPECT_NEAR(media.duration, *chunk.sessionEndSeconds - *chunk.sessionStartSeconds, 0.05);
        EXPECT_GT(media.rms(0.1, media.duration - 0.1), 0.2);  // 0.5 peak: 0.35 RMS
        total += media.duration;
    }
    EXPECT_NEAR(total, *sealed.back().sessionEndSeconds, 0.05);
    // What was heard from the start until the capture stopped. A null sink renders
    // ahead of its play times, so the last blocks may be stamped a little after the stop.
    EXPECT_GE(total, 11.9);
    EXPECT_LE(total, take + 1.0);
    EXPECT_EQ(recorder->recordingWarning(), std::nullopt);
    EXPECT_GT(reports.count(CaptureHealthEvent::Kind::sample), 500);
    EXPECT_EQ(reports.count(CaptureHealthEvent::Kind::failed), 0);
}

// The take's stop reaches the microphone last, after the screen and the camera have
// stopped, but the take ends where the stop began: what was heard until then is all
// there, nothing from the seconds after it is, and the input closes at once.
TEST_F(MicTrackRecorderTest, TheTrackEndsWhereTheTakesStopBeganAndTheInputClosesThen) {
    testing::BackgroundPlayer player(tone, "mic_feed");
    auto recorder = makeRecorder();
    recorder->start(folder / "mic.m4a");
    std::this_thread::sleep_for(2s);  // the take's length
    const double stopBegan = HostClock::now();
    recorder->stopComing();
    std::this_thread::sleep_for(500ms);  // the stop under way; no block may come after it, nothing to wait for
    const int blocksAfterHalfASecond = reports.count(CaptureHealthEvent::Kind::sample);
    std::this_thread::sleep_for(1s);  // the other tracks stop
    EXPECT_EQ(reports.count(CaptureHealthEvent::Kind::sample), blocksAfterHalfASecond) << "the input has closed";
    recorder->stop({});

    const auto sealed = reports.sealed();
    ASSERT_EQ(sealed.size(), 1u);
    const double heard = stopBegan - *recorder->startedAtHostTime();
    EXPECT_GE(*sealed[0].sessionEndSeconds, heard - 0.03) << "every block captured before the stop";
    EXPECT_LE(*sealed[0].sessionEndSeconds, heard + 0.1) << "none from after it";
    const auto media = testing::decodeMedia(folder / sealed[0].file);
    ASSERT_TRUE(media.opened);
    EXPECT_NEAR(media.duration, *sealed[0].sessionEndSeconds - *sealed[0].sessionStartSeconds, 0.05);
    EXPECT_GT(media.rms(media.duration - 0.3, media.duration - 0.05), 0.2) << "the tone up to the end";
    EXPECT_EQ(reports.count(CaptureHealthEvent::Kind::failed), 0);
}

TEST_F(MicTrackRecorderTest, PauseInsideAChunkLeavesNoGapAndTheNextChunkStartsAtZero) {
    testing::BackgroundPlayer player(tone, "mic_feed");
    auto recorder = makeRecorder();
    recorder->start(folder / "mic.m4a");
    std::this_thread::sleep_for(2s);  // the take's length before the pause, the pause's, and after it
    recorder->pause();
    std::this_thread::sleep_for(3s);
    recorder->resume();
    std::this_thread::sleep_for(4s);
    recorder->stop({});

    const auto sealed = reports.sealed();
    ASSERT_EQ(sealed.size(), 2u);
    for (const TrackChunk& chunk : sealed) {
        SCOPED_TRACE(chunk.file);
        const auto media = testing::decodeMedia(folder / chunk.file);
        ASSERT_TRUE(media.opened);
        EXPECT_NEAR(media.duration, *chunk.sessionEndSeconds - *chunk.sessionStartSeconds, 0.05);
        EXPECT_NEAR(*media.firstTime, 0.0, 0.001);
        EXPECT_GT(media.rms(0.1, media.duration - 0.1), 0.2);
    }
    // No silent stretch where the pause was, about 2 s into the first chunk
    // (3 s of silence would take the rest of the chunk).
    const auto first = testing::decodeMedia(folder / sealed[0].file);
    for (double t = 1.0; t < 4.6; t += 0.4) EXPECT_GT(first.rms(t, t + 0.4), 0.1) << t;
    EXPECT_NEAR(*sealed[0].sessionEndSeconds, 5.0, 0.03);
    EXPECT_NEAR(*sealed[1].sessionEndSeconds, 6.0, 0.6);
}

TEST_F(MicTrackRecorderTest, RemovedDeviceIsReportedAndNotRecordedAsSilence) {
    testing::PrivateMicrophone microphone;
    ASSERT_TRUE(microphone.loaded());
    testing::BackgroundPlayer player(tone, "mic_feed");
    auto recorder = makeRecorder(microphone.name);
    recorder->start(folder / "mic.m4a");
    const auto started = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1500ms);  // the take's length before the device goes
    microphone.remove();
    ASSERT_TRUE(reports.waitForHealth(CaptureHealthEvent::Kind::failed, 5.0));
    const double lostAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Blocks captured before the loss may still be on their way to the writer;
    // once they are through, nothing more comes, from this device or another.
    int samplesAtLoss = reports.count(CaptureHealthEvent::Kind::sample);
    for (int settled = 0; settled < 5;) {
        std::this_thread::sleep_for(100ms);
        const int now = reports.count(CaptureHealthEvent::Kind::sample);
        settled = now == samplesAtLoss ? settled + 1 : 0;
        samplesAtLoss = now;
    }
    std::this_thread::sleep_for(2s);  // room for blocks from another device, which must not come
    EXPECT_EQ(reports.count(CaptureHealthEvent::Kind::sample), samplesAtLoss);
    recorder->stop({});

    bool disconnected = false;
    for (const auto& e : reports.health()) {
        disconnected |= e.kind == CaptureHealthEvent::Kind::connected && !e.isConnected;
    }
    EXPECT_TRUE(disconnected);
    ASSERT_TRUE(recorder->recordingWarning());
    EXPECT_EQ(recorder->recordingWarning()->rfind("microphone disconnected: ", 0), 0u);
    const auto sealed = reports.sealed();
    ASSERT_EQ(sealed.size(), 1u);
    // What was heard until the device went (the sink renders a little ahead of
    // its play times), and not the seconds of silence before the stop.
    EXPECT_GE(*sealed[0].sessionEndSeconds, 1.4);
    EXPECT_LE(*sealed[0].sessionEndSeconds, lostAfter + 1.0);
}

TEST_F(MicTrackRecorderTest, AWarmedMicrophoneStartsWithoutWaitingForItsTiming) {
    testing::BackgroundPlayer player(tone, "mic_feed");
    std::this_thread::sleep_for(300ms);  // the tone under way, so that the input hears it from its start
    const auto timedStart = [&](MicTrackRecorderLive& recorder, const std::filesystem::path& file) {
        const auto before = std::chrono::steady_clock::now();
        recorder.start(file);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    };
    std::filesystem::create_directories(folder / "cold");
    std::filesystem::create_directories(folder / "warm");
    auto cold = makeRecorder();
    const double coldSeconds = timedStart(*cold, folder / "cold" / "mic.m4a");
    cold->stop({});

    auto input = std::make_shared<WarmAudioCapture>(std::make_shared<AudioCaptureLive>());
    input->warm({});
    std::this_thread::sleep_for(2500ms);  // an idle virtual input hands over its first sound up to 2 s late
    MicTrackRecorderLive::Dependencies dependencies;
    dependencies.capture = input;
    MicTrackRecorderLive warmed(std::nullopt, dependencies);
    ChunkReports warmReports;
    warmed.setChunkReporter(warmReports.reporter());
    const double called = HostClock::now();
    const double warmSeconds = timedStart(warmed, folder / "warm" / "mic.m4a");
    const double startedAt = *warmed.startedAtHostTime();
    std::this_thread::sleep_for(1s);  // the take's length
    warmed.stop({});

    // A cold input gives its first block a time only after a fifth of a second of
    // the server's timing reports; the warm one has them already.
    EXPECT_GE(coldSeconds, 0.15);
    EXPECT_LT(warmSeconds + 0.1, coldSeconds);
    // What it writes begins at the start, not with what it heard while warm.
    EXPECT_GE(startedAt, called);
    const auto sealed = warmReports.sealed();
    ASSERT_EQ(sealed.size(), 1u);
    const auto media = testing::decodeMedia(folder / "warm" / sealed[0].file);
    ASSERT_TRUE(media.opened);
    EXPECT_NEAR(media.duration, 1.0, 0.15);
    EXPECT_GT(media.rms(0.1, media.duration - 0.1), 0.2);
}

TEST_F(MicTrackRecorderTest, UnknownDeviceFailsTheStartWithoutFallingBack) {
    auto recorder = makeRecorder(std::string("no-such-microphone"));
    try {
        recorder->start(folder / "mic.m4a");
        FAIL() << "started";
    } catch (const RecordingError& e) {
        EXPECT_EQ(e, RecordingError::deviceUnavailable("microphone: device not found"));
    }
    const auto events = reports.health();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].kind, CaptureHealthEvent::Kind::failed);
    EXPECT_EQ(events.back(), CaptureHealthEvent::connected(CaptureTrack::microphone, false));
    recorder->stop({});  // after a failed start: returns
    EXPECT_TRUE(reports.sealed().empty());
}

}  // namespace
}  // namespace brivel

namespace brivel {
namespace {

TEST(DeviceCatalog, ListsTheInputsButNotTheMonitorsOfOutputs) {
    if (!testing::inTestEnvironment()) GTEST_SKIP() << "needs scripts/test-env";
    const auto microphones = DeviceCatalog::microphones();
    EXPECT_NE(std::find(microphones.begin(), microphones.end(), CaptureDevice{"virt_mic", "VirtualMic"}),
              microphones.end());
    for (const CaptureDevice& m : microphones) EXPECT_EQ(m.id.find(".monitor"), std::string::npos) << m.id;

    // What the catalog lists is what the microphone track opens.
    MicTrackRecorderLive recorder(microphones.front().id);
    testing::ScratchFolder folder;
    recorder.start(folder / "mic.m4a");
    recorder.stop({});
}

TEST(DeviceCatalog, CamerasAreTheMachinesVideoDevices) {
    const auto cameras = DeviceCatalog::cameras();
    if (!std::filesystem::exists("/dev/video0")) {
        EXPECT_TRUE(cameras.empty());
        GTEST_SKIP() << "no /dev/video* on this machine";
    }
    ASSERT_FALSE(cameras.empty());
    CameraSessionHubLive hub(std::make_shared<V4L2CameraProvider>(), [](std::string_view) {});
    EXPECT_TRUE(hub.acquire(cameras.front().id));
}

}  // namespace
}  // namespace brivel
