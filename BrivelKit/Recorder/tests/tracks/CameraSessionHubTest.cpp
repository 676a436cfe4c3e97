// The camera session hub over synthetic cameras: its leases, the order of
// their acquires and releases, and what each lease is routed.

#include "Recorder/CameraSessionHub.h"

#include "CameraTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace brivel {
namespace {

using namespace std::chrono_literals;
using testing::LogLines;

// The exact log line a refused switch to another camera writes while a lease holds the recording
// lock; the locked-graph test compares it with the second-to-last line, directly before the
// ensureRunning failure.
constexpr const char* refusedReconfigure =
    "CameraSessionHubLive.reconfigure: REFUSED — capture graph is locked for an in-progress recording";

// CameraSet::device returns the first device added when no identifier is given, so adding A before
// B makes A the default camera for every acquire(std::nullopt). B's 640x480 size lets a swap be
// seen through the shared session's frameSize.
struct HubFixture {
    std::shared_ptr<testing::CameraSet> cameras = std::make_shared<testing::CameraSet>();
    std::shared_ptr<SyntheticCameraDevice> a = testing::syntheticCamera("A");
    std::shared_ptr<SyntheticCameraDevice> b = testing::syntheticCamera("B", 640, 480);
    LogLines log;
    std::unique_ptr<CameraSessionHubLive> hub;

    HubFixture() {
        cameras->add(a);
        cameras->add(b);
        hub = std::make_unique<CameraSessionHubLive>(cameras, log.sink());
    }
    // The hub has let go of the camera: every release has run.
    bool closed() const {
        // The last release ends on the hub's own queue rather than in the caller, so this polls
        // until both the lease count and the running state settle; it returns false only when
        // eventually's bound runs out.
        return testing::eventually([&] { return hub->leaseCount() == 0 && !hub->isRunning(); });
    }
};

// A synthetic camera whose closing waits until the test lets it go on, and
// which notes what is done to it, in order.
class GatedCamera final : public CameraDevice {
public:
    // Forwards everything to the synthetic camera and records only open and the two halves of
    // stop, so the test can check their order.
    explicit GatedCamera(std::shared_ptr<SyntheticCameraDevice> inner) : inner(std::move(inner)) {}
    std::string id() const override { return inner->id(); }
    std::string name() const override { return inner->name(); }
    std::vector<CameraFormat> formats() const override { return inner->formats(); }
    void open() override {
        note("open");
        inner->open();
    }
    bool setActiveFormat(const CameraFormat& format) override { return inner->setActiveFormat(format); }
    std::pair<int, int> activeSize() const override { return inner->activeSize(); }
    void start(OnFrame onFrame) override { inner->start(std::move(onFrame)); }
    // "closing" is noted before the wait, so a test can tell that the hub's close has begun while
    // it is still held at the gate.
    void stop() override {
        note("closing");
        {
            std::unique_lock guard(mutex);
            // Blocks here until letGo clears the gate; while nothing is gated, stop passes
            // straight through.
            opened.wait(guard, [&] { return !gated; });
        }
        inner->stop();
        note("closed");
    }

    // Must be called before the release whose close it should hold, or the close may already be
    // past the wait.
    void gate() {
        std::lock_guard guard(mutex);
        gated = true;
    }
    void letGo() {
        {
            std::lock_guard guard(mutex);
            gated = false;
        }
        // Notified after the lock is dropped, so the woken stop can take the mutex at once.
        opened.notify_all();
    }
    // Returns false if the event has not been noted within 5 s, instead of hanging the test.
    bool waitFor(const std::string& event) {
        std::unique_lock guard(mutex);
        return noted.wait_for(guard, 5s, [&] { return std::find(events.begin(), events.end(), event) != events.end(); });
    }
    std::vector<std::string> history() {
        std::lock_guard guard(mutex);
        return events;
    }

    const std::shared_ptr<SyntheticCameraDevice> inner;

private:
    // Wakes every waitFor caller so it can search the updated history.
    void note(std::string event) {
        {
            std::lock_guard guard(mutex);
            events.push_back(std::move(event));
        }
        noted.notify_all();
    }
    std::mutex mutex;
    // opened releases a gated stop; noted wakes waitFor after each new event.
    std::condition_variable opened, noted;
    bool gated = false;
    std::vector<std::string> events;
};

TEST(CameraSessionHub, ReusesTheRunningCameraForTheSameIdentifierOnly) {
    HubFixture f;
    auto first = f.hub->acquire(std::string("A"));
    ASSERT_TRUE(first);
    const auto session = first->session();
    EXPECT_TRUE(f.hub->isRunning());
    EXPECT_EQ(f.hub->captureSession(), session);
    EXPECT_EQ(f.hub->authorization(), CameraHubAuthorization::authorized);
    EXPECT_EQ(session->deviceName(), "Camera A");
    EXPECT_TRUE(f.log.contains("CameraSessionHubLive.ensureRunning: session ready in "));
    EXPECT_TRUE(f.log.contains("(device=Camera A, reused=warm)"));
    EXPECT_TRUE(f.log.contains("CameraSessionHubLive.reconfigure: selected native format 1280x720@30"));
    // The first open of a camera makes the start generation 1; each later reopen or reconfigure
    // adds one.
    EXPECT_EQ(f.hub->startGeneration(), 1);

    f.log.clear();
    auto second = f.hub->acquire(std::string("A"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->session(), session);
    // A second lease on the running camera under the same identifier starts nothing, so no line is
    // logged and the generation stays at 1.
    EXPECT_TRUE(f.log.lines().empty());
    EXPECT_EQ(f.hub->startGeneration(), 1);
    EXPECT_EQ(f.hub->leaseCount(), 2);

    // No identifier is not "A", even when A is the default camera.
    auto third = f.hub->acquire(std::nullopt);
    ASSERT_TRUE(third);
    EXPECT_EQ(f.hub->startGeneration(), 2);
    EXPECT_TRUE(f.a->isStreaming());

    // Another camera is swapped in place under the leases out.
    auto fourth = f.hub->acquire(std::string("B"));
    ASSERT_TRUE(fourth);
    // The session object from the first lease now reports B's 640x480, so the existing leases
    // moved to B in place rather than getting a new session.
    EXPECT_EQ(session->frameSize(), std::make_pair(640, 480));
    EXPECT_FALSE(f.a->isStreaming());
    EXPECT_TRUE(f.b->isStreaming());
}

TEST(CameraSessionHub, TheCameraClosesWithTheLastLeaseOnly) {
    HubFixture f;
    auto preview = f.hub->acquire(std::string("A"));
    auto take = f.hub->acquire(std::string("A"));
    ASSERT_TRUE(preview && take);
    std::atomic<int> recorded{0};
    take->setSampleBufferHandler([&](const MediaSample&) { ++recorded; });

    // Dropping one of two leases leaves the count at 1 and must not stop the camera the take still
    // uses.
    preview.reset();
    EXPECT_TRUE(testing::eventually([&] { return f.hub->leaseCount() == 1; }));
    const int before = recorded.load();
    // More than three new samples after the release show that frames keep reaching the remaining
    // lease, not only that the hub still reports running.
    EXPECT_TRUE(testing::eventually([&] { return recorded.load() > before + 3; })) << "the take's camera kept running";
    EXPECT_TRUE(f.hub->isRunning());
    EXPECT_TRUE(f.a->isStreaming());

    take.reset();
    EXPECT_TRUE(f.closed());
    EXPECT_FALSE(f.a->isStreaming());
    // After the last lease goes, the hub no longer exposes a capture session.
    EXPECT_FALSE(f.hub->captureSession());
}

// A client lets go of the camera on one thread while another asks for it: the acquire runs
// after the release, finds the camera closed and opens it again, and keeps it.
TEST(CameraSessionHub, AnAcquireAfterAReleaseOfTheSameCameraReopensIt) {
    auto camera = std::make_shared<GatedCamera>(testing::syntheticCamera("A"));
    auto cameras = std::make_shared<testing::CameraSet>();
    cameras->add(camera);
    LogLines log;
    CameraSessionHubLive hub(cameras, log.sink());
    auto preview = hub.acquire(std::string("A"));
    ASSERT_TRUE(preview);

    // Gating before the release keeps the hub's close stuck in GatedCamera::stop, between
    // "closing" and "closed".
    camera->gate();
    // The reset only hands the close to the hub's queue, so the join returns while the camera is
    // still gated.
    std::thread releasing([&] { preview.reset(); });  // returns at once: the closing waits on the hub's queue
    releasing.join();
    ASSERT_TRUE(camera->waitFor("closing"));
    // The promise makes sure the acquiring thread has started before the gate opens, so the
    // acquire and the held close overlap.
    std::promise<void> asking;
    auto take = std::async(std::launch::async, [&] {
        asking.set_value();
        return hub.acquire(std::string("A"));
    });
    asking.get_future().wait();
    camera->letGo();
    const std::unique_ptr<CameraLease> lease = take.get();
    ASSERT_TRUE(lease);
    // The second "open" after "closed" shows the acquire waited for the close and then opened the
    // camera again, instead of handing out the camera being closed.
    EXPECT_EQ(camera->history(), (std::vector<std::string>{"open", "closing", "closed", "open"}));
    EXPECT_EQ(hub.startGeneration(), 2) << "the take reopened the camera instead of reusing a closed one";
    EXPECT_TRUE(hub.isRunning());
    EXPECT_TRUE(camera->inner->isStreaming());
    EXPECT_EQ(hub.leaseCount(), 1);
}

TEST(CameraSessionHub, UnknownCameraIsLoggedAndLeavesTheRunningOne) {
    HubFixture f;
    auto lease = f.hub->acquire(std::string("A"));
    ASSERT_TRUE(lease);
    // An unknown identifier returns no lease and leaves A, its session and its single lease as
    // they were.
    EXPECT_FALSE(f.hub->acquire(std::string("Z")));
    EXPECT_TRUE(f.log.contains("CameraSessionHubLive.ensureRunning: no camera device resolved for id=Z"));
    EXPECT_TRUE(f.a->isStreaming());
    EXPECT_TRUE(f.hub->isRunning());
    EXPECT_EQ(f.hub->leaseCount(), 1);

    LogLines log;
    // With an empty CameraSet even the default lookup fails, and the log shows the missing
    // identifier as "default".
    CameraSessionHubLive none(std::make_shared<testing::CameraSet>(), log.sink());
    EXPECT_FALSE(none.acquire(std::nullopt));
    EXPECT_TRUE(log.contains("no camera device resolved for id=default"));
}

TEST(CameraSessionHub, ALeaseLockedForARecordingKeepsItsCamera) {
    HubFixture f;
    auto take = f.hub->acquire(std::string("A"));
    ASSERT_TRUE(take);
    // The lock goes through the lease; the hub's graphLock reports it right away.
    take->lockGraphForRecording();
    EXPECT_EQ(f.log.lines().back(), "CameraSessionHubLive.lockGraphForRecording: capture graph locked");
    EXPECT_TRUE(f.hub->graphLock().isRecording);

    // Switching to B while locked fails and logs two lines: the refusal, then the ensureRunning
    // failure that names the locked graph.
    EXPECT_FALSE(f.hub->acquire(std::string("B")));
    const auto lines = f.log.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], refusedReconfigure);
    EXPECT_EQ(lines.back(),
              "CameraSessionHubLive.ensureRunning: failed to configure device: camera: session graph locked (recording in progress)");
    EXPECT_TRUE(f.a->isStreaming());
    EXPECT_FALSE(f.b->isStreaming());
    // A lease on the camera that is already recording is still granted, because nothing has to be
    // reconfigured.
    EXPECT_TRUE(f.hub->acquire(std::string("A"))) << "the recording's own camera is shared";

    take->unlockGraphForRecording();
    EXPECT_EQ(f.log.lines().back(), "CameraSessionHubLive.unlockGraphForRecording: capture graph unlocked");
    EXPECT_FALSE(f.hub->graphLock().isRecording);
    auto other = f.hub->acquire(std::string("B"));
    EXPECT_TRUE(other);
    EXPECT_TRUE(f.b->isStreaming());

    // A lease that goes with the lock held gives it back.
    other->lockGraphForRecording();
    // Dropping a lease that still holds the lock releases it, so a lease that goes away cannot
    // leave the graph locked.
    other.reset();
    EXPECT_FALSE(f.hub->graphLock().isRecording);
}

TEST(CameraSessionHub, MovieOutputIsAttachedOnceAndForgottenWhenTheCameraCloses) {
    HubFixture f;
    // Before any camera runs there is nothing to attach to, so this returns null and logs why.
    EXPECT_FALSE(f.hub->attachMovieOutput());
    EXPECT_EQ(f.log.lines().back(), "CameraSessionHubLive.attachMovieOutput: session not running, cannot attach");

    auto lease = f.hub->acquire(std::string("A"));
    ASSERT_TRUE(lease);
    // The first acquire already attaches the movie output during startup, and the startup log line
    // says so.
    EXPECT_TRUE(f.log.contains("ms movieOutputAttachedNow=true"));
    const auto output = f.hub->attachMovieOutput();
    ASSERT_TRUE(output);

    // A swap of cameras keeps it; detaching only says so.
    auto swapped = f.hub->acquire(std::string("B"));
    ASSERT_TRUE(swapped);
    f.hub->detachMovieOutput();
    EXPECT_EQ(f.log.lines().back(), "CameraSessionHubLive.detachMovieOutput: no-op (movie output stays attached for reuse)");
    // Because detach does nothing, the same output object survives both the swap to B and the
    // detach call.
    EXPECT_EQ(f.hub->attachMovieOutput(), output);

    lease.reset();
    swapped.reset();
    // Only once both leases are gone and the close has finished is the output dropped; the next
    // open then creates a new one.
    ASSERT_TRUE(f.closed());
    EXPECT_FALSE(f.hub->attachMovieOutput());
    lease = f.hub->acquire(std::string("A"));
    ASSERT_TRUE(lease);
    const auto next = f.hub->attachMovieOutput();
    EXPECT_TRUE(next);
    EXPECT_NE(next, output);
}

TEST(CameraSessionHub, ChoosesTheLargestFormatThatRunsAtThirtyFramesPerSecond) {
    struct Case {
        const char* name;
        std::vector<CameraFormat> formats;
        std::optional<CameraFormat> chosen;
    };
    const CameraFormat small{640, 480, 5, 30, 1};
    const CameraFormat wideFirst{1280, 720, 15, 30, 2};
    const CameraFormat wideSecond{1280, 720, 30, 60, 3};
    const CameraFormat bigSlow{1920, 1080, 5, 15, 4};
    const CameraFormat bigLater{1920, 1080, 30, 30, 5};
    // These cases read each format's third and fourth values as a frame-rate range that has to
    // include 30, and take the largest area among those that do. Case one: small (307200) loses to
    // the two 1280x720 formats (921600 each), and of those equal areas the first listed wins;
    // bigSlow's 5–15 range is excluded. Case two: bigLater (2073600) wins even though it comes
    // second. Case three: no range includes 30.
    const Case cases[] = {
        {"equal areas: the first listed", {small, wideFirst, wideSecond, bigSlow}, wideFirst},
        {"a larger one later wins", {wideFirst, bigLater, small}, bigLater},
        {"none reaches 30", {bigSlow, CameraFormat{640, 480, 60, 120, 6}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cameras = std::make_shared<testing::CameraSet>();
        auto camera = std::make_shared<testing::FormatListCamera>("F", c.formats);
        cameras->add(camera);
        LogLines log;
        CameraSessionHubLive hub(cameras, log.sink());
        // Even when no format qualifies the acquire succeeds; no active format is set and no
        // "selected native format" line is written.
        ASSERT_TRUE(hub.acquire(std::nullopt));
        EXPECT_EQ(camera->active, c.chosen);
        EXPECT_EQ(log.contains("selected native format"), c.chosen.has_value());
        if (c.chosen) {
            EXPECT_TRUE(log.contains("selected native format " + std::to_string(c.chosen->width) + "x" +
                                     std::to_string(c.chosen->height) + "@30"));
        }
    }
}

// Every frame reaches the slots of every lease; emptying or releasing one lease's slots
// changes nothing of another's.
TEST(CameraSessionHub, RoutesEveryFrameToEachLeasesSlots) {
    HubFixture f;
    auto take = f.hub->acquire(std::string("A"));
    auto preview = f.hub->acquire(std::string("A"));
    ASSERT_TRUE(take && preview);
    std::atomic<int> samples{0}, takePictures{0}, previewPictures{0};
    // Counts only samples that carry a video frame, so an empty sample cannot satisfy the wait.
    take->setSampleBufferHandler([&](const MediaSample& s) { samples += s.video != nullptr; });
    take->setFrameHandler([&](const SharedVideoFrame& frame) { takePictures += frame != nullptr; });
    preview->setFrameHandler([&](const SharedVideoFrame&) { ++previewPictures; });
    EXPECT_TRUE(testing::eventually([&] { return samples > 3 && takePictures > 3 && previewPictures > 3; }));

    // The preview's slot replaced many times while frames flow, then emptied and let go of.
    for (int i = 0; i < 200; ++i) preview->setFrameHandler([&](const SharedVideoFrame&) { ++previewPictures; });
    preview->setFrameHandler(nullptr);
    preview.reset();
    // Reads the take's frame count first, then waits until at least three more frames have arrived
    // after that point.
    const auto moreForTheTake = [&] {
        const int taken = takePictures.load();
        return testing::eventually([&] { return takePictures.load() > taken + 3; });
    };
    EXPECT_TRUE(moreForTheTake());
    // seen is read only after one more round of take frames, so a preview call already under way
    // when the lease was released has finished before the count is fixed.
    const int seen = previewPictures.load();
    EXPECT_TRUE(moreForTheTake());
    EXPECT_EQ(previewPictures.load(), seen);
}

}  // namespace
}  // namespace brivel
