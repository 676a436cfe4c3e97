// The camera session hub over synthetic cameras.

#include "Recorder/CameraSessionHub.h"

#include "CameraTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace brivel {
namespace {

using namespace std::chrono_literals;
using testing::LogLines;

constexpr const char* refusedReconfigure =
    "CameraSessionHubLive.reconfigure: REFUSED — capture graph is locked for an in-progress recording";
constexpr const char* refusedStop = "CameraSessionHubLive.stop: REFUSED — capture graph is locked for an in-progress recording";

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
};

TEST(CameraSessionHub, ReusesTheRunningCameraForTheSameIdentifierOnly) {
    HubFixture f;
    auto session = f.hub->ensureRunning(std::string("A"));
    ASSERT_TRUE(session);
    EXPECT_TRUE(f.hub->isRunning());
    EXPECT_EQ(f.hub->authorization(), CameraHubAuthorization::authorized);
    EXPECT_EQ(session->deviceName(), "Camera A");
    EXPECT_TRUE(f.log.contains("CameraSessionHubLive.ensureRunning: session ready in "));
    EXPECT_TRUE(f.log.contains("(device=Camera A, reused=warm)"));
    EXPECT_TRUE(f.log.contains("CameraSessionHubLive.reconfigure: selected native format 1280x720@30"));
    EXPECT_EQ(f.hub->startGeneration(), 1);

    f.log.clear();
    EXPECT_EQ(f.hub->ensureRunning(std::string("A")), session);
    EXPECT_TRUE(f.log.lines().empty());
    EXPECT_EQ(f.hub->startGeneration(), 1);

    // No identifier is not "A", even when A is the default camera.
    EXPECT_EQ(f.hub->ensureRunning(std::nullopt), session);
    EXPECT_EQ(f.hub->startGeneration(), 2);
    EXPECT_TRUE(f.a->isStreaming());

    // Another camera is swapped in place.
    EXPECT_EQ(f.hub->ensureRunning(std::string("B")), session);
    EXPECT_EQ(session->frameSize(), std::make_pair(640, 480));
    EXPECT_FALSE(f.a->isStreaming());
    EXPECT_TRUE(f.b->isStreaming());
}

TEST(CameraSessionHub, UnknownCameraIsLoggedAndLeavesTheRunningOne) {
    HubFixture f;
    ASSERT_TRUE(f.hub->ensureRunning(std::string("A")));
    EXPECT_FALSE(f.hub->ensureRunning(std::string("Z")));
    EXPECT_TRUE(f.log.contains("CameraSessionHubLive.ensureRunning: no camera device resolved for id=Z"));
    EXPECT_TRUE(f.a->isStreaming());
    EXPECT_TRUE(f.hub->isRunning());

    HubFixture empty;
    auto none = std::make_unique<CameraSessionHubLive>(std::make_shared<testing::CameraSet>(), empty.log.sink());
    EXPECT_FALSE(none->ensureRunning(std::nullopt));
    EXPECT_TRUE(empty.log.contains("no camera device resolved for id=default"));
}

TEST(CameraSessionHub, LockedGraphRefusesOtherCamerasAndStop) {
    HubFixture f;
    auto session = f.hub->ensureRunning(std::string("A"));
    f.hub->lockGraphForRecording();
    EXPECT_TRUE(f.hub->graphLock().isRecording);
    std::atomic<int> frames{0};
    f.hub->setSampleBufferHandler([&](const MediaSample&) { ++frames; });

    EXPECT_FALSE(f.hub->ensureRunning(std::string("B")));
    const auto lines = f.log.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], refusedReconfigure);
    EXPECT_EQ(lines.back(),
              "CameraSessionHubLive.ensureRunning: failed to configure device: camera: session graph locked (recording in progress)");
    EXPECT_EQ(f.hub->ensureRunning(std::string("A")), session);

    f.hub->stop();
    EXPECT_EQ(f.log.lines().back(), refusedStop);
    EXPECT_TRUE(f.hub->isRunning());
    EXPECT_TRUE(testing::eventually([&] { return frames.load() > 0; }));  // the recording's camera kept running

    f.hub->unlockGraphForRecording();
    EXPECT_EQ(f.log.lines().back(), "CameraSessionHubLive.unlockGraphForRecording: capture graph unlocked");
    f.hub->stop();
    EXPECT_FALSE(f.hub->isRunning());
    EXPECT_FALSE(f.hub->captureSession());
    EXPECT_FALSE(f.hub->sampleBufferHandler());
    EXPECT_FALSE(f.a->isStreaming());
    const auto before = f.log.lines().size();
    f.hub->stop();  // stopped: nothing happens, nothing logged
    EXPECT_EQ(f.log.lines().size(), before);
}

TEST(CameraSessionHub, WarmStartLeavesTheCameraRunningForTheTake) {
    HubFixture f;
    f.hub->warmStart(std::string("A"));
    ASSERT_TRUE(testing::eventually([&] { return f.a->isStreaming(); }));
    // The take's request finds the camera running and reuses it.
    auto session = f.hub->ensureRunning(std::string("A"));
    ASSERT_TRUE(session);
    EXPECT_EQ(f.hub->startGeneration(), 1);
    EXPECT_TRUE(f.a->isStreaming());
    int ready = 0;
    for (const auto& line : f.log.lines()) ready += line.find("ensureRunning: session ready in ") != std::string::npos;
    EXPECT_EQ(ready, 1);

    // A camera that does not exist warms nothing.
    f.hub->stop();
    f.hub->warmStart(std::string("Z"));
    EXPECT_TRUE(testing::eventually([&] { return f.log.contains("no camera device resolved for id=Z"); }));
    EXPECT_FALSE(f.hub->isRunning());

    // A hub released while it warms a camera waits for it and leaves the camera off.
    HubFixture g;
    g.hub->warmStart(std::string("B"));
    g.hub.reset();
    EXPECT_FALSE(g.b->isStreaming());
}

TEST(CameraSessionHub, MovieOutputIsAttachedOnceAndForgottenAtStop) {
    HubFixture f;
    EXPECT_FALSE(f.hub->attachMovieOutput());
    EXPECT_EQ(f.log.lines().back(), "CameraSessionHubLive.attachMovieOutput: session not running, cannot attach");

    ASSERT_TRUE(f.hub->ensureRunning(std::string("A")));
    EXPECT_TRUE(f.log.contains("ms movieOutputAttachedNow=true"));
    const auto output = f.hub->attachMovieOutput();
    ASSERT_TRUE(output);

    // A swap of cameras keeps it; detaching only says so.
    ASSERT_TRUE(f.hub->ensureRunning(std::string("B")));
    f.hub->detachMovieOutput();
    EXPECT_EQ(f.log.lines().back(), "CameraSessionHubLive.detachMovieOutput: no-op (movie output stays attached for reuse)");
    EXPECT_EQ(f.hub->attachMovieOutput(), output);

    f.hub->stop();
    EXPECT_FALSE(f.hub->attachMovieOutput());
    ASSERT_TRUE(f.hub->ensureRunning(std::string("A")));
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
        ASSERT_TRUE(hub.ensureRunning(std::nullopt));
        EXPECT_EQ(camera->active, c.chosen);
        EXPECT_EQ(log.contains("selected native format"), c.chosen.has_value());
        if (c.chosen) {
            EXPECT_TRUE(log.contains("selected native format " + std::to_string(c.chosen->width) + "x" +
                                     std::to_string(c.chosen->height) + "@30"));
        }
    }
}

TEST(CameraSessionHub, RoutesEveryFrameToBothSlotsAndSwapsSlotsSafely) {
    HubFixture f;
    std::atomic<int> samples{0}, pictures{0};
    f.hub->setSampleBufferHandler([&](const MediaSample& s) { samples += s.video != nullptr; });
    f.hub->setFrameHandler([&](const SharedVideoFrame& frame) { pictures += frame != nullptr; });
    ASSERT_TRUE(f.hub->ensureRunning(std::string("A")));
    // Replace the slots many times while frames flow.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while ((samples.load() <= 3 || pictures.load() <= 3) && std::chrono::steady_clock::now() < until) {
        f.hub->setFrameHandler([&](const SharedVideoFrame&) { ++pictures; });
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_GT(samples.load(), 3);
    EXPECT_GT(pictures.load(), 3);
}

}  // namespace
}  // namespace brivel
