// A real take of the screen and the microphone, in which something is seen
// and heard at the same instants: a window of the test's own turns white while
// a 1 kHz beep plays into the sink the virtual microphone hears. The take runs
// through the recording session with the live recorders, as the application
// builds them; the chunk files are then decoded, placed where the manifest puts
// them on the take's timeline, and every flash must meet its beep there.
// Runs under scripts/test-env.
#include "Platform/AudioCapture.h"
#include "Platform/tests/MediaInspection.h"
#include "Platform/tests/TimedPlayback.h"
#include "Project/ProjectStore.h"
#include "Recorder/HostClock.h"
#include "Recorder/MicTrackRecorderLive.h"
#include "Recorder/RecordingSession.h"
#include "Recorder/ScreenCaptureSourceFactory.h"
#include "Recorder/ScreenTrackRecorderLive.h"
#include "Recorder/WarmAudioCapture.h"

#include "EditModel/TrackTimeResolver.h"

#include "PulseTestSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace brivel {
namespace {

using namespace std::chrono_literals;

constexpr int rate = 48000;
constexpr double beepSeconds = 0.1;
constexpr double flashSeconds = 0.3;
// One frame at 30 fps plus the audio path's jitter.
constexpr double tolerance = 0.050;

void sleepUntil(double seconds) {
    timespec until{};
    until.tv_sec = static_cast<time_t>(seconds);
    until.tv_nsec = static_cast<long>((seconds - double(until.tv_sec)) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

// A borderless window of this process, black until it flashes white.
class FlashWindow {
public:
    static constexpr int x = 200, y = 200, size = 160;

    FlashWindow() {
        connection = xcb_connect(nullptr, nullptr);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        window = xcb_generate_id(connection);
        // Override-redirect: the window manager neither frames nor moves it.
        const std::uint32_t values[] = {screen->black_pixel, 1};
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, x, y, size, size, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        gc = xcb_generate_id(connection);
        xcb_create_gc(connection, gc, window, 0, nullptr);
        xcb_map_window(connection, window);
        paint(0x000000);
    }
    ~FlashWindow() { xcb_disconnect(connection); }
    FlashWindow(const FlashWindow&) = delete;
    FlashWindow& operator=(const FlashWindow&) = delete;

    // Host-clock seconds between which the server drew a fill: it cannot draw it
    // before it is sent, and has drawn it once the round trip after it is back
    // (requests run in order). A busy machine may hold the test between the two.
    struct Drawn {
        double sent = 0;
        double done = 0;
    };

    Drawn paint(std::uint32_t color) {
        xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &color);
        const xcb_rectangle_t all{0, 0, size, size};
        xcb_poly_fill_rectangle(connection, window, gc, 1, &all);
        Drawn drawn;
        drawn.sent = HostClock::now();
        xcb_flush(connection);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        drawn.done = HostClock::now();
        return drawn;
    }

private:
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    xcb_gcontext_t gc = 0;
};

// Plays silence into a sink, and a beep at each instant it is given; keeps the
// host-clock second at which PulseAudio plays each beep's first sample.
class BeepPlayer {
public:
    struct Beep {
        double plays = 0;
        bool timed = false;  // nothing held the player between reading the clock and the latency
    };

    explicit BeepPlayer(const std::string& sink)
        : playback(sink, "take-sync-test", 200ms, [this](const testing::TimedPlayback::Block& block) { write(block); }) {}

    bool connected() const { return playback.connected(); }

    // Instants far enough ahead that their samples are not yet written.
    void schedule(std::vector<double> instants) {
        std::lock_guard guard(mutex);
        pending = std::move(instants);
        std::sort(pending.begin(), pending.end());
    }
    std::vector<Beep> beeps() {
        std::lock_guard guard(mutex);
        return played;
    }
    std::vector<double> underflowTimes() {
        std::vector<double> seconds;
        for (Nanoseconds t : playback.underflowTimes()) seconds.push_back(secondsOf(t));
        return seconds;
    }

private:
    void write(const testing::TimedPlayback::Block& block) {
        const double firstPlays = secondsOf(block.firstPlays);
        std::lock_guard guard(mutex);
        for (std::size_t i = 0; i < block.samples.size(); ++i) {
            const double plays = firstPlays + double(i) / rate;
            if (phase < 0 && !pending.empty() && plays >= pending.front()) {
                pending.erase(pending.begin());
                played.push_back({plays, block.timed});
                phase = 0;
            }
            if (phase >= 0) {
                block.samples[i] = testing::beepSample(phase);
                if (++phase >= std::int64_t(beepSeconds * rate)) phase = -1;
            }
        }
    }

    std::mutex mutex;  // guards the fields below
    std::vector<double> pending;
    std::vector<Beep> played;
    std::int64_t phase = -1;  // sample of the beep being written; -1: silence
    testing::TimedPlayback playback;  // last member: stops calling write() before the fields go
};

// The session seconds at which the flash window turns white in a take's
// screen chunks: the first white frame after a dark one.
std::vector<double> flashesOnScreen(const std::filesystem::path& package, const std::vector<MediaChunkDescriptor>& chunks,
                                    int screenWidth) {
    std::vector<double> found;
    bool white = true;  // the take must first show the window dark
    for (const MediaChunkDescriptor& chunk : chunks) {
        brivel::testing::FirstStreamDecoder media(package / chunk.relativePath);
        media.forEachFrame([&](const AVFrame& frame, double t) {
            // The luma at the window's centre, scaled from desktop pixels to the picture's.
            const double scale = double(frame.width) / screenWidth;
            const int cx = int((FlashWindow::x + FlashWindow::size / 2) * scale);
            const int cy = int((FlashWindow::y + FlashWindow::size / 2) * scale);
            const int luma = frame.data[0][cy * frame.linesize[0] + cx];
            const double at = chunk.sessionStart + t;
            if (luma > 160 && !white) found.push_back(at);
            if (luma > 160) white = true;
            if (luma < 60) white = false;
        });
    }
    return found;
}

// The session seconds at which beeps begin in a take's sound chunks: the
// first sample above the threshold after half a second below it, less the time
// the beep's sine takes to rise above the threshold.
std::vector<double> beepsIn(const std::filesystem::path& package, const std::vector<MediaChunkDescriptor>& chunks) {
    std::vector<double> found;
    testing::BeepOnsetFinder onsets;
    for (const MediaChunkDescriptor& chunk : chunks) {
        const auto media = testing::decodeMedia(package / chunk.relativePath);
        if (!media.opened || media.sampleRate <= 0) continue;
        const double base = chunk.sessionStart + media.firstTime.value_or(0);
        for (std::size_t i = 0; i < media.mono.size(); ++i) {
            if (onsets.add(media.mono[i]))
                found.push_back(base + double(std::int64_t(i) - onsets.riseSamples) / media.sampleRate);
        }
    }
    return found;
}

// The found instant nearest to `expected`, if one lies within half a second.
std::optional<double> nearest(const std::vector<double>& found, double expected) {
    std::optional<double> best;
    for (double f : found)
        if (std::fabs(f - expected) < 0.5 && (!best || std::fabs(f - expected) < std::fabs(*best - expected))) best = f;
    return best;
}

// What a take does, in seconds after its start: when the window flashes (and
// the beeps play), and an optional pause.
struct Plan {
    std::vector<double> flashes;
    std::optional<double> pauseAt;
    std::optional<double> resumeAt;
    double stopAt = 0;
    // Seconds into the take before which nothing plays into the system output,
    // whose input then opens just before the take, as the application opens it.
    // None: the output plays (silence between the beeps) from before the take.
    std::optional<double> outputSilentUntil;
};

// One flash with its beeps, in session seconds, and where each landed in the take.
struct Event {
    double flash = 0;      // the white fill sent to the server
    double flashDone = 0;  // ... and known drawn
    double micBeep = 0;
    double systemBeep = 0;
    bool micStarved = false;  // the player underran before the beep or was held as it timed it
    bool systemStarved = false;
    std::optional<double> screen;       // the first white frame
    std::optional<double> microphone;   // the beep's onset in the microphone
    std::optional<double> systemAudio;  // ... and in the system audio
};

// Leaves an output with nothing to play just past one of its renders. An idle
// null sink renders two seconds at a time, and a monitor stream opened then hears
// its first sound only at the next render: anywhere up to 2 s later, by the
// phase of the renders. Right after a monitor stream has heard something and
// left, the sink renders its next two seconds, so one opened then waits them
// out, as the unluckiest take does.
void idleOutputJustRendered(const std::string& monitor) {
    AudioCaptureLive listener;
    AudioCapture::Options options;
    options.deviceID = monitor;
    std::atomic<bool> heard{false};
    listener.start(options, [&](MediaSample) { heard = true; }, [](const std::string&) {});
    for (int i = 0; i < 500 && !heard; ++i) std::this_thread::sleep_for(10ms);
    listener.stop();
    std::this_thread::sleep_for(30ms);  // past the render the listener heard, into the sink's next two seconds
}

// What a take gave besides its events.
struct Take {
    std::vector<Event> events;
    double startSeconds = 0;                   // how long the session took to bring every track live
    std::optional<double> screenStart;       // session seconds at which the screen's first file begins
    std::optional<double> systemAudioStart;  // ... and the system audio's
};

// Records a take of the whole display with the microphone ("virt_mic", which
// hears "mic_feed") and the system audio ("sys_out"), with the tracks as the
// application's session handle builds them: both sound inputs open and warm
// before the session starts them.
Take recordTake(const Plan& plan) {
    av_log_set_level(AV_LOG_ERROR);
    const auto package = std::filesystem::temp_directory_path() /
                         ("take-sync-" + std::to_string(getpid()) + ProjectStore::packageExtension);
    std::filesystem::remove_all(package);

    FlashWindow window;
    // The players start well before the take: their latency figures settle in their first second.
    BeepPlayer micPlayer("mic_feed");
    std::unique_ptr<BeepPlayer> systemPlayer;
    if (!plan.outputSilentUntil) systemPlayer = std::make_unique<BeepPlayer>("sys_out");
    if (plan.outputSilentUntil) {
        std::this_thread::sleep_for(1s);  // the players' first second
        idleOutputJustRendered("sys_out.monitor");
    }
    if (!micPlayer.connected() || (systemPlayer && !systemPlayer->connected())) {
        ADD_FAILURE() << "no PulseAudio";
        return {};
    }

    RecordingConfiguration configuration;
    configuration.preset = QualityPreset::p720;
    configuration.fps = 30;
    configuration.captureMic = true;
    const auto warmed = [](const std::string& device) {
        AudioCapture::Options options;
        options.deviceID = device;
        auto capture = std::make_shared<WarmAudioCapture>(std::make_shared<AudioCaptureLive>());
        capture->warm(options);
        return capture;
    };
    auto sources = std::make_shared<ScreenCaptureSourceFactory>(std::nullopt, CapturePrivacyPolicy{}, std::nullopt);
    const LiveCaptureSource source = sources->resolve();
    const Dimensions dimensions =
        configuration.dimensions(source.widthInPoints, source.heightInPoints, source.backingScaleFactor);
    ScreenTrackRecorderLive::Dependencies screenDependencies;
    screenDependencies.systemAudio = warmed("sys_out.monitor");
    screenDependencies.systemAudioDevice = [] { return std::optional<std::string>("sys_out.monitor"); };
    MicTrackRecorderLive::Dependencies micDependencies;
    micDependencies.capture = warmed("virt_mic");
    RecordingTracks tracks{std::make_shared<ScreenTrackRecorderLive>(sources, configuration, dimensions, screenDependencies),
                           nullptr, std::make_shared<MicTrackRecorderLive>("virt_mic", micDependencies)};
    RecordingSession session(ProjectStore{}, tracks, configuration, std::nullopt, std::nullopt);
    if (!plan.outputSilentUntil) std::this_thread::sleep_for(1s);  // the players' first second

    Take take;
    const double starting = HostClock::now();
    session.start(package, dimensions);
    const double started = HostClock::now();
    take.startSeconds = started - starting;
    if (!systemPlayer) {
        sleepUntil(started + *plan.outputSilentUntil);
        systemPlayer = std::make_unique<BeepPlayer>("sys_out");
    }
    std::vector<double> planned;
    for (double at : plan.flashes) planned.push_back(started + at);
    micPlayer.schedule(planned);
    systemPlayer->schedule(planned);
    std::vector<FlashWindow::Drawn> flashed;
    // The host second of the take's time 0 as it stands after a pause: the session
    // counts time without its pauses.
    std::vector<std::optional<double>> zeroAfterPause;
    std::optional<double> resumedZero;
    for (double at : planned) {
        if (plan.pauseAt && at > started + *plan.pauseAt && !resumedZero) {
            sleepUntil(started + *plan.pauseAt);
            session.pause();
            sleepUntil(started + *plan.resumeAt);
            session.resume();
            resumedZero = HostClock::now() - session.elapsed();
        }
        sleepUntil(at);
        flashed.push_back(window.paint(0xffffff));
        zeroAfterPause.push_back(resumedZero);
        sleepUntil(flashed.back().done + flashSeconds);
        window.paint(0x000000);
    }
    sleepUntil(started + plan.stopAt);
    const std::filesystem::path finished = session.stop();

    const ProjectManifest manifest = ProjectStore{}.loadManifest(finished);
    if (!manifest.sessionStartHostTime) {
        ADD_FAILURE() << "the manifest has no session start";
        return {};
    }
    const double origin = *manifest.sessionStartHostTime;
    const auto screenChunks = TrackTimeResolver(manifest, MediaTrackRole::screen).sealedChunks();
    if (!screenChunks.empty()) take.screenStart = screenChunks.front().sessionStart;
    const auto onScreen = flashesOnScreen(finished, screenChunks, source.widthInPoints);
    const auto inMic = beepsIn(finished, TrackTimeResolver(manifest, MediaTrackRole::microphone).sealedChunks());
    const auto systemChunks = TrackTimeResolver(manifest, MediaTrackRole::systemAudio).sealedChunks();
    if (!systemChunks.empty()) take.systemAudioStart = systemChunks.front().sessionStart;
    const auto inSystem = beepsIn(finished, systemChunks);
    const auto micBeeps = micPlayer.beeps();
    const auto systemBeeps = systemPlayer->beeps();
    if (micBeeps.size() != planned.size() || systemBeeps.size() != planned.size()) {
        ADD_FAILURE() << "the players did not play every beep";
        return {};
    }
    // A beep plays where it was written only if the player kept playing until then,
    // and its play time is known only if nothing held the player as it was timed.
    const auto starved = [](const std::vector<double>& underflows, const BeepPlayer::Beep& beep) {
        return !beep.timed || std::any_of(underflows.begin(), underflows.end(),
                                          [&](double u) { return u > beep.plays - 1.0 && u < beep.plays; });
    };
    for (std::size_t i = 0; i < planned.size(); ++i) {
        // Host seconds to session seconds: from the take's time 0, less any pause before.
        const double shift = zeroAfterPause[i].value_or(origin);
        Event e;
        e.flash = flashed[i].sent - shift;
        e.flashDone = flashed[i].done - shift;
        e.micBeep = micBeeps[i].plays - shift;
        e.systemBeep = systemBeeps[i].plays - shift;
        e.micStarved = starved(micPlayer.underflowTimes(), micBeeps[i]);
        e.systemStarved = starved(systemPlayer->underflowTimes(), systemBeeps[i]);
        e.screen = nearest(onScreen, e.flash);
        e.microphone = nearest(inMic, e.micBeep);
        e.systemAudio = nearest(inSystem, e.systemBeep);
        take.events.push_back(e);
    }
    std::filesystem::remove_all(package);
    return take;
}

double millis(const std::optional<double>& landed, double happened) { return landed ? (*landed - happened) * 1000 : NAN; }

// Prints every event and checks that each flash and beep landed where it
// happened on the take's timeline, and that what is seen and what is heard
// together landed together; with `judgeScreen` false, only where the beeps landed.
void expectInSync(const std::vector<Event>& events, std::size_t planned, bool judgeScreen = true) {
    ASSERT_EQ(events.size(), planned);
    // Per event: when the flash was sent to the server (session seconds) and how long
    // until it was known drawn; how far the beeps played from it; where the first white
    // frame and each beep's onset landed against when each happened; and how far apart
    // the sound landed from the picture.
    std::printf("event  flash(s)  drawn in(ms)  beep-flash(ms)  screen(ms)  mic(ms)  system(ms)  mic-screen(ms)"
                "  system-screen(ms)\n");
    int heard = 0;  // beeps that played where they were written
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        SCOPED_TRACE("flash " + std::to_string(i) + " at " + std::to_string(e.flash) + " s of the take");
        const double screen = millis(e.screen, e.flash);
        const double mic = millis(e.microphone, e.micBeep);
        const double system = millis(e.systemAudio, e.systemBeep);
        std::printf("%5zu  %8.3f  %12.1f  %+14.1f  %+10.1f  %+7.1f  %+10.1f  %+14.1f  %+17.1f%s%s\n", i, e.flash,
                    (e.flashDone - e.flash) * 1000, (e.micBeep - e.flash) * 1000, screen, mic, system, mic - screen, system - screen,
                    e.micStarved ? "  (mic beep untimed)" : "", e.systemStarved ? "  (system beep untimed)" : "");
        if (judgeScreen) {
            ASSERT_TRUE(e.screen) << "no white frame near the flash";
        }
        ASSERT_TRUE(e.microphone) << "no beep in the microphone near its play time";
        ASSERT_TRUE(e.systemAudio) << "no beep in the system audio near its play time";
        // The first white frame lands within a frame (and the jitter) of the flash. A
        // frame is stamped as its grab begins: a grab that the machine holds up before
        // it reads shows a flash drawn after its stamp.
        const double screenLatest = millis(e.screen, e.flashDone);
        if (judgeScreen) {
            EXPECT_GE(screen, -tolerance * 1000);
            EXPECT_LE(screenLatest, tolerance * 1000);
        }
        // The beeps play at the planned instant, the flash when the test's thread
        // wakes for it (a busy machine may hold it a little): what is compared is
        // where each landed against where it happened.
        for (const auto& [sound, starved, what] : {std::tuple{mic, e.micStarved, "microphone"},
                                                   std::tuple{system, e.systemStarved, "system audio"}}) {
            if (starved) continue;
            ++heard;
            EXPECT_LE(std::fabs(sound), tolerance * 1000) << what;
            if (!judgeScreen) continue;
            // The screen's misplacement lies between `screenLatest` and `screen` (when the
            // test was held between sending the flash and knowing it drawn, it is not
            // known better than that).
            EXPECT_GE(sound, screenLatest - tolerance * 1000) << "seen and heard (" << what << ") apart";
            EXPECT_LE(sound, screen + tolerance * 1000) << "seen and heard (" << what << ") apart";
        }
    }
    std::fflush(stdout);
    EXPECT_GE(heard, int(events.size())) << "too few beeps with a known play time to judge the take";
}

bool ready() { return testing::inTestEnvironment() && std::getenv("DISPLAY"); }

TEST(TakeSync, FlashesAndBeepsMeetOnTheTakesTimeline) {
    if (!ready()) GTEST_SKIP() << "needs scripts/test-env";
    // Flashes on both sides of the first chunk boundary (5 s of recorded time).
    const Plan plan{{1.5, 3.0, 4.4, 5.6, 7.0}, std::nullopt, std::nullopt, 8.2, std::nullopt};
    expectInSync(recordTake(plan).events, plan.flashes.size());
}

TEST(TakeSync, APausedTakeStaysInSyncAfterItResumes) {
    if (!ready()) GTEST_SKIP() << "needs scripts/test-env";
    // Paused for 1.5 s; the flashes after it fall before and after 5 s of recorded time.
    const Plan plan{{1.5, 3.0, 5.8, 7.0, 8.2}, 3.6, 5.1, 9.2, std::nullopt};
    expectInSync(recordTake(plan).events, plan.flashes.size());
}

TEST(TakeSync, ATakeOverASilentOutputStartsAtOnceAndItsFirstSoundLandsWhereItPlayed) {
    if (!ready()) GTEST_SKIP() << "needs scripts/test-env";
    // An output with nothing to play hands its monitor the first sound up to 2 s
    // after the capture opened, or as soon as something plays into it. The take
    // starts without waiting for it (launch_bench times that), its system audio
    // covers it from the first frame, and sound played into the output half a
    // second into the take lands where it played. The first beep comes once the
    // player's latency figure has settled.
    const Plan plan{{2.0, 3.5, 5.6}, std::nullopt, std::nullopt, 6.6, 0.5};
    const Take take = recordTake(plan);
    std::printf("start took %.0f ms; the screen begins at %+.4f s of the take, the system audio at %+.4f s\n",
                take.startSeconds * 1000, take.screenStart.value_or(NAN), take.systemAudioStart.value_or(NAN));
    ASSERT_TRUE(take.screenStart && take.systemAudioStart);
    EXPECT_NEAR(*take.systemAudioStart, *take.screenStart, 1e-6) << "the system audio begins with the picture";
    // The picture is judged by the takes above; a busy machine that delays a grab does not bear on this.
    expectInSync(take.events, plan.flashes.size(), false);
    // The first sound after the silence lands where it played, closer than the
    // general tolerance (a busy machine may misjudge a later beep's play time).
    ASSERT_FALSE(take.events.empty());
    const Event& first = take.events.front();
    if (!first.systemStarved && first.systemAudio) {
        EXPECT_LE(std::fabs(*first.systemAudio - first.systemBeep) * 1000, 10.0);
    }
}

}  // namespace
}  // namespace brivel
