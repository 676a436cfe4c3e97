// Real takes through the live handle under scripts/test-env (Xvfb, PulseAudio,
// the synthetic camera): a few seconds each, the pointer driven with xdotool.

#include "SessionControl/SessionHandleLive.h"

#include "Recorder/CaptureTargetResolver.h"
#include "Foundation/FileLog.h"
#include "Project/ProjectStore.h"
#include "Recorder/RecordingError.h"
#include "Platform/PointerSourceLive.h"
#include "Platform/SyntheticCameraDevice.h"
#include "Project/tests/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <functional>

namespace brivel {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

// acquisitions counts only changes from not held to held, so an acquire while already held leaves
// it unchanged. Both fields are atomic because the tests read them while a take runs.
class FakePowerAssertion final : public PowerAssertion {
public:
    void acquire(const std::string&) override {
        if (!held) ++acquisitions;
        held = true;
    }
    void release() override { held = false; }
    bool isHeld() const override { return held; }
    std::atomic<bool> held = false;
    std::atomic<int> acquisitions = 0;
};

// A power assertion whose release holds the cancel that calls it, the last step of its
// teardown, until the test opens it.
class HeldReleasePowerAssertion final : public PowerAssertion {
public:
    void acquire(const std::string&) override { held = true; }
    void release() override {
        // Blocks the calling thread until letGo sets open. held stays true meanwhile, so the
        // cancel that calls release cannot finish before the test allows it.
        std::unique_lock guard(lock);
        opened.wait(guard, [&] { return open; });
        held = false;
    }
    bool isHeld() const override { return held; }
    void letGo() {
        {
            std::lock_guard guard(lock);
            // Set under the lock before notifying, so a release that checks open just afterwards
            // cannot miss the wake-up.
            open = true;
        }
        opened.notify_all();
    }
    std::atomic<bool> held = false;

private:
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
};

// Runs the Qt event loop for the given time instead of sleeping, so timers and queued callbacks on
// this thread keep firing.
void spin(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Checks the condition between bursts of event processing of up to 20 ms each. Returns false once
// more than timeoutMs has passed without the condition holding.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// An ASSERT inside a void helper returns only from the helper, so a failed command marks the test
// failed but the test carries on.
void shell(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Gives a comparable string, "none" when there is no failure, so ASSERT_EQ prints the failure's
// description when a step fails.
std::string failureText(const std::exception_ptr& failure) { return failure ? describeFailure(failure) : "none"; }

// The live pointer, noting its reads and whether one was made on the main thread.
class NotingPointer : public PointerSource {
public:
    std::optional<PointerState> query() override {
        ++reads;
        // Compared with the application's thread, so the test can show that no pointer read
        // happens on the main thread.
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) readOnMainThread = true;
        return live.query();
    }
    PointerSourceLive live;
    std::atomic<int> reads{0};
    std::atomic<bool> readOnMainThread{false};
};

// The fixture shares the name of the class under test, hence the brivel:: qualification wherever
// the handle type is meant.
class SessionHandleLive : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipped rather than failed when no X display is set.
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs the display and sound servers of scripts/test-env";
        FileLog::setEnabled(true);
        configuration.preset = QualityPreset::p720;
        // Every take here records with the 720p preset at 15 fps unless a test changes the
        // configuration before making its handle.
        configuration.fps = 15;
    }

    // Starts from the live dependencies on the fixture's camera hub and swaps in the fake power
    // assertion. A test may then override any dependency; the optional constructor arguments are
    // all left empty.
    std::unique_ptr<brivel::SessionHandleLive> makeHandle(
        std::function<void(brivel::SessionHandleLive::Dependencies&)> adjust = {}) {
        brivel::SessionHandleLive::Dependencies dependencies = brivel::SessionHandleLive::liveDependencies(hub);
        dependencies.powerAssertion = power;
        if (adjust) adjust(dependencies);
        return std::make_unique<brivel::SessionHandleLive>(configuration, std::nullopt, std::nullopt, std::nullopt,
                                                           std::nullopt, std::nullopt, nullptr, nullptr, dependencies);
    }

    std::exception_ptr start(SessionHandle& handle) {
        bool done = false;
        std::exception_ptr failure;
        // The completion may run on a later turn of the event loop. waitFor spins the loop until
        // it has run, within its 20 s default, so the captured locals are still alive when it
        // writes them.
        handle.start(package, {}, [&](std::exception_ptr f) {
            failure = f;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return failure;
    }

    std::pair<std::optional<fs::path>, std::exception_ptr> stop(SessionHandle& handle) {
        bool done = false;
        std::pair<std::optional<fs::path>, std::exception_ptr> result;
        // Like start: the result is copied out of the completion while waitFor keeps this frame
        // alive.
        handle.stop([&](std::optional<fs::path> url, std::exception_ptr f) {
            result = {url, f};
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return result;
    }

    ScratchFolder scratch;
    fs::path package = scratch / "20261212-101500-1a2b3c4d.brivelproj";
    // A synthetic camera device behind the hub, shared by every handle a test makes.
    CameraSessionHubLive hub{std::make_shared<SyntheticCameraProvider>(std::make_shared<SyntheticCameraDevice>())};
    // One fake is shared by every handle built through makeHandle, so its state reflects the last
    // of those handles to touch it.
    std::shared_ptr<FakePowerAssertion> power = std::make_shared<FakePowerAssertion>();
    RecordingConfiguration configuration;
    ProjectStore store;
};

TEST_F(SessionHandleLive, ATakeReachesDiskWithThePointerItFollowedAndItsHealthPolled) {
    configuration.captureMic = true;
    configuration.captureCamera = true;
    const auto pointer = std::make_shared<NotingPointer>();
    auto handle = makeHandle([&](auto& d) { d.pointer = pointer; });
    std::vector<qint64> healthTimes;
    QElapsedTimer clock;
    clock.start();

    // Puts the pointer at a known spot before the take starts.
    shell("xdotool mousemove 40 30");
    ASSERT_EQ(failureText(start(*handle)), "none");
    EXPECT_TRUE(power->held);
    ASSERT_TRUE(handle->cursorGeometry().has_value());
    const CaptureDesktopRect frame = handle->cursorGeometry()->frame;
    // The whole X screen of the test environment, 1920 by 1080, is expected as the captured frame.
    EXPECT_EQ(frame, (CaptureDesktopRect{0, 0, 1920, 1080}));
    // Each snapshot is stamped with clock, so the spacing of the polls can be checked after the
    // stop.
    handle->setHealthSnapshotHandler([&](const CaptureHealthSnapshot&) { healthTimes.push_back(clock.elapsed()); });
    EXPECT_EQ(healthTimes.size(), 1u) << "a new handler gets a snapshot at once";

    struct Spot {
        int x, y;
    };
    // The third spot is the bottom-right pixel (1919, 1079), the last one inside the half-open
    // frame.
    const Spot spots[] = {{300, 200}, {1200, 700}, {1919, 1079}};
    for (const Spot& spot : spots) {
        shell("xdotool mousemove " + std::to_string(spot.x) + " " + std::to_string(spot.y));
        spin(250);
    }
    // A press at (640, 360), held for 200 ms, then released: exactly one down and one up are
    // expected.
    shell("xdotool mousemove 640 360 mousedown 1");
    spin(200);
    shell("xdotool mouseup 1");
    spin(1200);
    // The spins add up to 3 × 250 + 200 + 1200 = 2150 ms, leaving the elapsed recording time above
    // 1.5 s.
    EXPECT_GT(handle->elapsed(), 1.5);

    const auto [url, failure] = stop(*handle);
    ASSERT_EQ(failureText(failure), "none");
    ASSERT_EQ(url, package);
    // After the stop: the assertion is released and was taken only once, polling and cursor
    // tracking have ended, and elapsed is back to zero.
    EXPECT_FALSE(power->held);
    EXPECT_EQ(power->acquisitions, 1);
    EXPECT_FALSE(handle->isPollingHealth());
    EXPECT_FALSE(handle->isTrackingCursor());
    EXPECT_EQ(handle->elapsed(), 0);

    // Polled every half second, and no snapshot after the stop; the pointer read about 60 times
    // a second off the main thread (a read waits on the X server), and no more after the stop.
    const std::size_t polls = healthTimes.size();
    ASSERT_GE(polls, 5u);
    // Starts at 2 because snapshot 0 came when the handler was set, not from a poll. Each later
    // gap should be 500 ms, give or take 120 ms.
    for (std::size_t i = 2; i < polls; ++i) EXPECT_NEAR(healthTimes[i] - healthTimes[i - 1], 500, 120) << i;
    const int reads = pointer->reads;
    EXPECT_GT(reads, 30);  // about 130 on a quiet machine
    EXPECT_FALSE(pointer->readOnMainThread);
    // A 700 ms wait, longer than one poll interval, would reveal any poll or pointer read left
    // running after the stop.
    spin(700);
    EXPECT_EQ(healthTimes.size(), polls);
    EXPECT_EQ(pointer->reads, reads);

    const ProjectManifest manifest = store.loadManifest(package);
    // Screen, camera and microphone must each have written a chunk timeline.
    for (const MediaTrackRole role : {MediaTrackRole::screen, MediaTrackRole::camera, MediaTrackRole::microphone})
        EXPECT_TRUE(manifest.hasChunkTimeline(role)) << rawValue(role);

    // Every spot was recorded within 2 px, in picture space; the press and release at (640, 360).
    const std::vector<CursorEvent> events = store.loadCursorTimeline(package).events();
    const auto near = [&](const CursorEvent& e, const Spot& s) {
        // Event coordinates are normalized, and multiplying by the frame size converts them back
        // to pixels: x = 0.625 of width 1920 is 1200.
        return std::abs(e.x * frame.width - s.x) <= 2 && std::abs(e.y * frame.height - s.y) <= 2;
    };
    for (const Spot& spot : spots) {
        const bool seen = std::any_of(events.begin(), events.end(),
                                      [&](const CursorEvent& e) { return e.type == CursorEventType::move && near(e, spot); });
        EXPECT_TRUE(seen) << spot.x << "," << spot.y;
    }
    std::vector<CursorEventType> clicks;
    // Every non-move event must lie at the click spot, and together they must be exactly one down
    // followed by one up.
    for (const CursorEvent& e : events) {
        if (e.type == CursorEventType::move) continue;
        clicks.push_back(e.type);
        EXPECT_TRUE(near(e, {640, 360})) << e.x << "," << e.y;
    }
    EXPECT_EQ(clicks, (std::vector<CursorEventType>{CursorEventType::down, CursorEventType::up}));
    // Events must come in non-decreasing time order.
    for (std::size_t i = 1; i < events.size(); ++i) EXPECT_LE(events[i - 1].t, events[i].t);
}

// Quick clicks, each press and release sent together, are all kept and stamped when they
// happened: the X server tells of them as they come, not a cursor sample later.
TEST_F(SessionHandleLive, EveryQuickClickOfATakeIsKeptWithinTwentyMilliseconds) {
    auto handle = makeHandle();
    shell("xdotool mousemove 500 400");
    ASSERT_EQ(failureText(start(*handle)), "none");
    spin(300);
    struct Window {
        double from, to;
    };
    std::vector<Window> happened;
    // Each click's recorded down and up must fall within the elapsed window read around its
    // xdotool call, with 20 ms of slack either side.
    for (int i = 0; i < 20; ++i) {
        const double before = handle->elapsed();
        shell("xdotool click 1");
        happened.push_back({before, handle->elapsed()});
        // Gaps grow from 40 ms to 40 + 7 × 19 = 173 ms, so the clicks land at varied moments.
        spin(40 + 7 * i);
    }
    spin(300);
    const auto [url, failure] = stop(*handle);
    ASSERT_EQ(failureText(failure), "none");
    ASSERT_TRUE(url);

    std::vector<double> downs, ups;
    for (const CursorEvent& e : store.loadCursorTimeline(package).events()) {
        if (e.type == CursorEventType::down) downs.push_back(e.t);
        if (e.type == CursorEventType::up) ups.push_back(e.t);
    }
    // None of the twenty clicks may be merged or dropped.
    ASSERT_EQ(downs.size(), 20u);
    ASSERT_EQ(ups.size(), 20u);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_GE(downs[i], happened[i].from - 0.02) << "click " << i;
        EXPECT_LE(ups[i], happened[i].to + 0.02) << "click " << i;
        EXPECT_LE(downs[i], ups[i]) << "click " << i;
    }
}

TEST_F(SessionHandleLive, ATakeWithoutSystemAudioIsComplete) {
    // The lookup for a system audio device finds nothing. The take must still be finalized, with
    // no systemAudio timeline.
    auto handle = makeHandle([](auto& d) { d.systemAudioDevice = [] { return std::optional<std::string>(); }; });
    ASSERT_EQ(failureText(start(*handle)), "none");
    spin(1500);
    const auto [url, failure] = stop(*handle);
    ASSERT_EQ(failureText(failure), "none");
    EXPECT_EQ(handle->lastStopVerdict(), std::nullopt);
    EXPECT_EQ(store.loadRecordingJournal(package).lifecycle, ProjectLifecycle::finalized);
    const ProjectManifest manifest = store.loadManifest(package);
    // The screen may be stored as chunks or as a single screen file; either one counts.
    EXPECT_TRUE(manifest.hasChunkTimeline(MediaTrackRole::screen) || !manifest.screenFile.empty());
    EXPECT_FALSE(manifest.hasChunkTimeline(MediaTrackRole::systemAudio));
}

// The free space of the take's disk is read off the main thread, once a tick; a disk filling
// up during the take shows in the health within a tick or two.
TEST_F(SessionHandleLive, TheDiskFillingUpShowsInTheHealthWithoutTheMainThreadReadingIt) {
    // Starts at 100 GiB free (100 << 30 bytes), later dropped to 50 MiB (50 << 20).
    std::atomic<std::int64_t> free{std::int64_t(100) << 30};
    std::atomic<int> reads = 0;
    std::atomic<int> readsOnTheMainThread = 0;
    QThread* const mainThread = QThread::currentThread();
    auto handle = makeHandle([&](auto& d) {
        // Health ticks every 100 ms, so the drop shows well within the 2 s wait.
        d.healthIntervalMs = 100;
        d.availableBytes = [&](const fs::path&) {
            ++reads;
            if (QThread::currentThread() == mainThread) ++readsOnTheMainThread;
            return std::optional<std::int64_t>(free.load());
        };
    });
    ASSERT_EQ(failureText(start(*handle)), "none");
    std::vector<CaptureDiskStatus> seen;
    handle->setHealthSnapshotHandler([&](const CaptureHealthSnapshot& s) { seen.push_back(s.disk.status); });
    // The first snapshot arrives as soon as the handler is set, so seen is not empty here and
    // already shows the disk as healthy.
    EXPECT_EQ(seen.back(), CaptureDiskStatus::healthy);
    free = std::int64_t(50) << 20;
    EXPECT_TRUE(waitFor([&] { return seen.back() == CaptureDiskStatus::critical; }, 2000));
    EXPECT_EQ(failureText(stop(*handle).second), "none");
    // More than two reads shows the free space is read again on later ticks, and never on the main
    // thread.
    EXPECT_GT(reads.load(), 2);
    EXPECT_EQ(readsOnTheMainThread.load(), 0);
}

// The application ending while a take records drops the handle: the take is stopped and kept,
// finalized as a Stop would leave it, by the time the handle is gone.
TEST_F(SessionHandleLive, AHandleReleasedWhileRecordingKeepsItsTake) {
    auto handle = makeHandle();
    ASSERT_EQ(failureText(start(*handle)), "none");
    spin(1500);
    // Destroying the handle in mid-take, with no stop asked for, must leave the take finalized on
    // disk and the assertion released.
    handle.reset();
    EXPECT_TRUE(fs::exists(package));
    EXPECT_EQ(store.loadRecordingJournal(package).lifecycle, ProjectLifecycle::finalized);
    const ProjectManifest manifest = store.loadManifest(package);
    EXPECT_TRUE(manifest.hasChunkTimeline(MediaTrackRole::screen));
    EXPECT_GT(manifest.durationSeconds, 1.0);
    EXPECT_FALSE(power->held);
}

// Pauses, resumes and privacy changes complete in the order asked, with no take
// (at once) and during one (once the take has them: a pause holds until the resume).
TEST_F(SessionHandleLive, TakeChangesCompleteInOrderWithOrWithoutATake) {
    auto handle = makeHandle();
    const std::vector<std::string> everyChange = {"pause", "regions", "elements", "annotations", "resume"};
    std::vector<std::string> completed;
    // Each completion appends its name. what is captured by value because the closure outlives the
    // call to note.
    const auto note = [&](std::string what) { return [&, what] { completed.push_back(what); }; };
    const auto askEveryChange = [&] {
        completed.clear();
        handle->pause(note("pause"));
        // The pause must complete before the other changes are asked for, so isPaused is read
        // right after it completes.
        EXPECT_TRUE(waitFor([&] { return completed.size() == 1; }));
        const bool paused = handle->isPaused();
        handle->updatePrivacyRegions({}, note("regions"));
        handle->setElementPrivacyProvider(nullptr, note("elements"));
        handle->setAnnotationProvider(nullptr, note("annotations"));
        handle->resume(note("resume"));
        EXPECT_TRUE(waitFor([&] { return completed.size() == everyChange.size(); }));
        EXPECT_EQ(completed, everyChange);
        EXPECT_FALSE(handle->isPaused());
        return paused;
    };

    // Without a take the pause still completes, but nothing is paused, so false is expected.
    EXPECT_FALSE(askEveryChange()) << "nothing to pause without a take";
    ASSERT_EQ(failureText(start(*handle)), "none");
    EXPECT_TRUE(askEveryChange()) << "the take is paused once its pause completed";
    const auto [url, failure] = stop(*handle);
    EXPECT_EQ(failureText(failure), "none");
}

TEST_F(SessionHandleLive, AMicrophoneRemovedMidTakeIsReportedAndTheScreenKept) {
    configuration.captureMic = true;
    auto handle = makeHandle();
    std::vector<CaptureHealthSnapshot> snapshots;
    ASSERT_EQ(failureText(start(*handle)), "none");
    handle->setHealthSnapshotHandler([&](const CaptureHealthSnapshot& s) { snapshots.push_back(s); });
    spin(1000);

    // True once any snapshot lists the microphone among its issues.
    const auto micIssue = [&] {
        for (const CaptureHealthSnapshot& s : snapshots)
            for (const CaptureHealthIssue& issue : s.issues)
                if (issue.track == CaptureTrack::microphone) return true;
        return false;
    };
    EXPECT_FALSE(micIssue());
    // Removes the virtual microphone by unloading the PulseAudio module that created it; the
    // module's index comes from pactl's list of modules.
    shell("pactl unload-module $(pactl list short modules | awk '/source_name=virt_mic/ {print $1}')");
    const bool reported = waitFor(micIssue, 8000);
    // Restores virt_mic as the default before any expectation is checked, so later tests find the
    // microphone even when this one fails.
    shell("pactl load-module module-remap-source master=mic_feed.monitor source_name=virt_mic "
          "source_properties=device.description=VirtualMic >/dev/null && pactl set-default-source virt_mic");
    EXPECT_TRUE(reported);

    const auto [url, failure] = stop(*handle);
    ASSERT_EQ(failureText(failure), "none");
    const ProjectManifest manifest = store.loadManifest(package);
    EXPECT_TRUE(manifest.hasChunkTimeline(MediaTrackRole::screen));
    EXPECT_GT(manifest.durationSeconds, 1.0);
}

// The chosen microphone, or the machine's only input, went away: the sound server's default is
// then the monitor of an output, and a take that recorded it would hold what the machine plays
// as its microphone. The take does not start.
TEST_F(SessionHandleLive, AMissingMicrophoneIsNeverReplacedByWhatTheMachinePlays) {
    configuration.captureMic = true;
    shell("pactl unload-module $(pactl list short modules | awk '/source_name=virt_mic/ {print $1}')");
    // The default input is now the monitor of an output, which carries what the machine plays.
    shell("pactl set-default-source sys_out.monitor");
    // Tried twice: first with the missing microphone chosen by name, then with no choice, which
    // falls back to the default monitor.
    for (const std::optional<std::string> chosen : {std::optional<std::string>("virt_mic"), std::optional<std::string>()}) {
        SCOPED_TRACE(chosen.value_or("the default input"));
        brivel::SessionHandleLive::Dependencies dependencies = brivel::SessionHandleLive::liveDependencies(hub);
        dependencies.powerAssertion = power;
        brivel::SessionHandleLive handle(configuration, std::nullopt, chosen, std::nullopt, std::nullopt, std::nullopt,
                                         nullptr, nullptr, dependencies);
        const std::exception_ptr failure = start(handle);
        EXPECT_TRUE(failure) << "the take started without its microphone";
        // Stops a take that started wrongly, so the next case and the restore below begin clean.
        if (!failure) stop(handle);
        EXPECT_FALSE(power->held);
        // Both cases use the same package path, so it is cleared before the next one.
        fs::remove_all(package);
    }
    shell("pactl load-module module-remap-source master=mic_feed.monitor source_name=virt_mic "
          "source_properties=device.description=VirtualMic >/dev/null && pactl set-default-source virt_mic");
}

TEST_F(SessionHandleLive, AFailedStartReleasesThePowerAssertionAndPassesTheErrorOn) {
    struct Case {
        const char* name;
        std::function<void(RecordingConfiguration&, brivel::SessionHandleLive::Dependencies&)> setUp;
        std::function<bool(const std::exception_ptr&)> expected;
    };
    // Each case makes the start fail in its own way and checks by the exception's type that the
    // right error was passed on: a capture target error for the gone window, and the disk-space
    // recording error when only 1 MiB (1 << 20 bytes) is reported free.
    const Case cases[] = {
        {"a window that is gone",
         [](RecordingConfiguration& c, auto&) { c.captureTarget = CaptureTarget{CaptureWindowTarget{0x7ffffff0, "x", "gone"}}; },
         [](const std::exception_ptr& f) {
             try {
                 std::rethrow_exception(f);
             } catch (const CaptureTargetError&) {
                 return true;
             } catch (...) {
                 return false;
             }
         }},
        {"a nearly full disk",
         [](RecordingConfiguration&, auto& d) { d.availableBytes = [](const fs::path&) { return std::optional<std::int64_t>(1 << 20); }; },
         [](const std::exception_ptr& f) {
             try {
                 std::rethrow_exception(f);
             } catch (const RecordingError& e) {
                 return e.which() == RecordingError::Case::diskSpace;
             } catch (...) {
                 return false;
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        brivel::SessionHandleLive::Dependencies dependencies = brivel::SessionHandleLive::liveDependencies(hub);
        dependencies.powerAssertion = power;
        // Each case works on a copy, so the fixture's configuration is unchanged for the next
        // case.
        RecordingConfiguration taken = configuration;
        c.setUp(taken, dependencies);
        brivel::SessionHandleLive handle(taken, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                         nullptr, nullptr, dependencies);
        const std::exception_ptr failure = start(handle);
        ASSERT_TRUE(failure);
        EXPECT_TRUE(c.expected(failure)) << failureText(failure);
        EXPECT_FALSE(power->held);
        EXPECT_FALSE(handle.isPollingHealth());
        EXPECT_EQ(handle.elapsed(), 0);
        // A failed start must leave no package behind, nothing polling and nothing held.
        EXPECT_FALSE(fs::exists(package));
    }
}

TEST_F(SessionHandleLive, StopWithoutATakeFailsAndACancelDuringTheStartDiscardsIt) {
    {
        auto handle = makeHandle();
        const auto [url, failure] = stop(*handle);
        // Stopping a handle that never started reports writerFailed with "not started" and returns
        // no file.
        EXPECT_EQ(failureText(failure), "writerFailed(not started)");
        EXPECT_EQ(url, std::nullopt);
    }
    auto handle = makeHandle();
    bool started = false, cancelled = false;
    handle->start(package, {}, [&](std::exception_ptr f) {
        EXPECT_FALSE(f);
        started = true;
    });
    // The cancel is asked for right after the start, without waiting. The start must complete
    // first, and the cancel then removes the package.
    handle->cancel([&] {
        EXPECT_TRUE(started) << "the cancel waits for the start";
        cancelled = true;
    });
    ASSERT_TRUE(waitFor([&] { return cancelled; }));
    EXPECT_FALSE(fs::exists(package));
    EXPECT_FALSE(power->held);
    EXPECT_FALSE(handle->isTrackingCursor());
    EXPECT_EQ(handle->elapsed(), 0);
}

// The probe recording reports before its take is torn down. A take started meanwhile does not
// wait for that: it shares the camera until the cancelled take lets go of its own lease, and
// records the camera throughout.
TEST_F(SessionHandleLive, ATakeStartedWhileAnotherIsCancelledStartsAtOnceAndKeepsTheCamera) {
    configuration.captureCamera = true;
    // Its release blocks until letGo, keeping the probe's cancel unfinished while the second take
    // starts.
    const auto held = std::make_shared<HeldReleasePowerAssertion>();
    auto probe = makeHandle([&](auto& d) { d.powerAssertion = held; });
    const fs::path probePackage = scratch / "probe.brivelproj";
    bool probeStarted = false, cancelled = false;
    probe->start(probePackage, {}, [&](std::exception_ptr f) {
        EXPECT_FALSE(f);
        probeStarted = true;
    });
    ASSERT_TRUE(waitFor([&] { return probeStarted; }));
    probe->cancel([&] { cancelled = true; });

    auto take = makeHandle();
    bool started = false;
    take->start(package, {}, [&](std::exception_ptr f) {
        EXPECT_EQ(failureText(f), "none");
        started = true;
    });
    // Well within the time a wait for the cancel would have given up after (10 s).
    EXPECT_TRUE(waitFor([&] { return started; }, 8000)) << "the take waited for the cancelled one";
    // The probe's cancel is still held inside release, so the new take started while that teardown
    // was under way.
    EXPECT_FALSE(cancelled);
    held->letGo();
    // Once release is let go, the cancel finishes and the probe's package is gone.
    ASSERT_TRUE(waitFor([&] { return started && cancelled; }));
    EXPECT_FALSE(fs::exists(probePackage));
    spin(2500);
    const auto [url, failure] = stop(*take);
    ASSERT_EQ(failureText(failure), "none");
    const ProjectManifest manifest = store.loadManifest(package);
    ASSERT_TRUE(manifest.hasChunkTimeline(MediaTrackRole::camera));
    // Adds up the media duration of every camera chunk. More than 2 s across the 2.5 s spin shows
    // the camera kept recording while the probe let go of it.
    double cameraSeconds = 0;
    for (const MediaTrackDescriptor& track : manifest.mediaTracks.value_or(std::vector<MediaTrackDescriptor>{}))
        if (track.role == MediaTrackRole::camera)
            for (const MediaChunkDescriptor& chunk : track.chunks) cameraSeconds += chunk.mediaDuration;
    EXPECT_GT(cameraSeconds, 2.0);
}

TEST_F(SessionHandleLive, ACameraOnlyTakeRecordsTheCameraAsItsScreenWithoutPointer) {
    // In camera-only mode the camera is recorded as the screen track, so there is no separate
    // camera timeline and no cursor event, though health is still polled.
    configuration.mode = RecordingMode::cameraOnly;
    configuration.captureCamera = true;
    configuration.cameraCanvasFormat = CameraCanvasFormat::landscape;
    auto handle = makeHandle();
    ASSERT_EQ(failureText(start(*handle)), "none");
    EXPECT_FALSE(handle->isTrackingCursor());
    EXPECT_TRUE(handle->isPollingHealth());
    spin(1200);
    const auto [url, failure] = stop(*handle);
    ASSERT_EQ(failureText(failure), "none");
    const ProjectManifest manifest = store.loadManifest(package);
    EXPECT_TRUE(manifest.hasChunkTimeline(MediaTrackRole::screen));
    EXPECT_FALSE(manifest.hasChunkTimeline(MediaTrackRole::camera));
    EXPECT_TRUE(store.loadCursorTimeline(package).events().empty());
}

}  // namespace
}  // namespace brivel
