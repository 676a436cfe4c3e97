// The launcher's camera self preview over a hub of the synthetic camera.
#include "BrivelApp/Launcher/SelfPreviewController.h"

#include "EventLoopWait.h"

#include "Platform/SyntheticCameraDevice.h"

#include <QTest>

#include <gtest/gtest.h>

namespace brivel {
namespace {

// Each test gets a 320 by 180 synthetic camera at 30 frames a second behind its own hub, and a
// preview whose log lines are collected in log.
struct SelfPreviewTest : ::testing::Test {
    std::shared_ptr<SyntheticCameraDevice> camera = std::make_shared<SyntheticCameraDevice>(
        SyntheticCameraDevice::Options{"synthetic-test-pattern", "Test Pattern", 320, 180, 30, "test.camera"});
    CameraSessionHubLive hub{std::make_shared<SyntheticCameraProvider>(camera), [](std::string_view) {}};
    std::vector<std::string> log;
    std::unique_ptr<SelfPreviewController> preview = std::make_unique<SelfPreviewController>(SelfPreviewController::Dependencies{
        &hub, [] { return std::unique_ptr<PersonSegmentation>(); }, [this](std::string_view line) { log.emplace_back(line); }});
};

TEST_F(SelfPreviewTest, ShowsTheCameraAndHandsItOverWarm) {
    preview->start(std::nullopt, RecorderPhase::idle());
    // Frames arrive from the camera asynchronously, so the first one must be waited for.
    ASSERT_TRUE(waitFor([&] { return preview->hasFrame(); }));
    EXPECT_TRUE(preview->isRunning());
    EXPECT_EQ(preview->authorization(), SelfPreviewAuthorization::authorized);
    // With no effect the composited frame keeps the camera's size.
    EXPECT_EQ(preview->compositedFrame().size(), QSize(320, 180));

    // Hands the camera over to the hub still running instead of stopping it, so the take that
    // follows needs no restart.
    preview->releaseForRecording();
    EXPECT_FALSE(preview->isRunning());
    EXPECT_FALSE(preview->hasFrame());
    EXPECT_TRUE(hub.isRunning());  // the take finds the camera running
    const std::unique_ptr<CameraLease> take = hub.acquire(std::nullopt);
    ASSERT_TRUE(take);
    // A generation of 1 means the camera started only once, for the preview.
    EXPECT_EQ(hub.startGeneration(), 1) << "the take reused the preview's camera";
    const std::int64_t before = camera->deliveredFrames();
    // More than three new frames show the camera kept streaming after the handover.
    ASSERT_TRUE(waitFor([&] { return camera->deliveredFrames() > before + 3; }));
    EXPECT_FALSE(preview->hasFrame()) << "the released preview shows no frame";

    // Without a claim a stop leaves the take's camera alone.
    preview->stop();
    EXPECT_EQ(log.back(), "SelfPreviewController.stop: no preview claim; preserving recording session");
    // The one lease left is the take's.
    EXPECT_TRUE(waitFor([&] { return hub.leaseCount() == 1; }));
    EXPECT_TRUE(hub.isRunning());
}

TEST_F(SelfPreviewTest, AStopWhileStartingLeavesNoCameraRunning) {
    preview->start(std::string("synthetic-test-pattern"), RecorderPhase::idle());
    preview->stop();
    // The superseded start answers after the stop and lets the camera go again.
    EXPECT_TRUE(waitFor([&] { return hub.startGeneration() == 1 && hub.leaseCount() == 0 && !hub.isRunning(); }));
    EXPECT_FALSE(preview->isRunning());
    EXPECT_FALSE(camera->isStreaming());
}

TEST_F(SelfPreviewTest, AReleaseWhileStartingKeepsTheCameraWarmWithoutAHandler) {
    preview->start(std::nullopt, RecorderPhase::idle());
    // Released before the start has answered; the preview still ends up holding a lease, with no
    // handler on it.
    preview->releaseForRecording();
    ASSERT_TRUE(waitFor([&] { return hub.isRunning() && hub.leaseCount() == 1; }));
    const std::int64_t before = camera->deliveredFrames();
    // Frames keep flowing, so the camera stays warm for a take.
    ASSERT_TRUE(waitFor([&] { return camera->deliveredFrames() > before + 3; }));
    EXPECT_FALSE(preview->isRunning());
    EXPECT_FALSE(preview->hasFrame());
    // The lease it kept goes with its stop.
    preview->stop();
    EXPECT_TRUE(waitFor([&] { return !hub.isRunning(); }));
}

// A probe recording whose end lets go of the camera after the preview has started on it
// again leaves the preview its camera and its frames.
TEST_F(SelfPreviewTest, ACameraLetGoOfLateByAProbeKeepsThePreviewRunning) {
    // The probe locks the graph as a recording would, so the preview starts on a camera that is
    // already in use.
    std::unique_ptr<CameraLease> probe = hub.acquire(std::nullopt);
    ASSERT_TRUE(probe);
    probe->setSampleBufferHandler([](const MediaSample&) {});
    probe->lockGraphForRecording();
    preview->start(std::nullopt, RecorderPhase::idle());
    ASSERT_TRUE(waitFor([&] { return preview->hasFrame(); }));

    probe->setSampleBufferHandler(nullptr);
    probe->setFrameHandler(nullptr);
    probe->unlockGraphForRecording();
    probe.reset();
    // The probe's lease is gone and only the preview's remains.
    ASSERT_TRUE(waitFor([&] { return hub.leaseCount() == 1; }));
    int shown = 0;
    QObject::connect(preview.get(), &SelfPreviewController::frameChanged, [&] { ++shown; });
    // frameChanged keeps firing, so the preview still gets frames after the probe let go.
    EXPECT_TRUE(waitFor([&] { return shown > 3; }));
    EXPECT_TRUE(preview->isRunning());
    // Still the first start: the probe's release did not restart the camera.
    EXPECT_EQ(hub.startGeneration(), 1);
}

TEST_F(SelfPreviewTest, DoesNothingWhileATakePreparesOrRecords) {
    preview->start(std::nullopt, RecorderPhase::preparing());
    preview->start(std::nullopt, RecorderPhase::recording(QDateTime::currentDateTime()));
    QTest::qWait(50);  // room for a start that must not come
    EXPECT_FALSE(hub.isRunning());
    // A default lifecycle shows neither start was acted on.
    EXPECT_EQ(preview->lifecycle(), SelfPreviewLifecycle{});
    EXPECT_EQ(log, (std::vector<std::string>{"SelfPreviewController.start: skipped (phase=preparing)",
                                             "SelfPreviewController.start: skipped (phase=recording)"}));
}

TEST_F(SelfPreviewTest, AnUnknownCameraLeavesThePreviewOff) {
    int answers = 0;
    QObject::connect(preview.get(), &SelfPreviewController::changed, [&] { ++answers; });
    preview->start(std::string("no-such-camera"), RecorderPhase::idle());
    // changed fires once as the failed start's answer; waiting for it avoids checking before the
    // start has finished.
    ASSERT_TRUE(waitFor([&] { return answers == 1; }));
    EXPECT_FALSE(hub.isRunning());
    EXPECT_FALSE(preview->isRunning());
    EXPECT_FALSE(preview->hasFrame());
}

TEST_F(SelfPreviewTest, AColourBackgroundIsCompositedOnceAMaskExists) {
    // A segmenter that calls the whole left half "person".
    struct HalfPerson : PersonSegmentation {
        std::optional<QImage> mask(const QImage& frame) override {
            QImage m(frame.size(), QImage::Format_Grayscale8);
            m.fill(0);
            // Each row gets 255 for its left half and stays 0 on the right, so the whole right
            // half is background.
            for (int y = 0; y < m.height(); ++y) memset(m.scanLine(y), 255, m.width() / 2);
            return m;
        }
    };
    preview = std::make_unique<SelfPreviewController>(SelfPreviewController::Dependencies{
        &hub, [] { return std::make_unique<HalfPerson>(); }, [](std::string_view) {}});
    preview->setEffect(CameraBackgroundEffect::color("#FF0000"));
    preview->start(std::nullopt, RecorderPhase::idle());
    ASSERT_TRUE(waitFor([&] { return preview->hasFrame(); }));
    const QImage picture = preview->compositedFrame();
    // (300, 170) lies in the right half, where the mask is 0, so the colour background shows
    // there.
    EXPECT_EQ(QColor(picture.pixel(300, 170)), QColor(Qt::red));  // background replaced
    preview->setEffect(std::nullopt);
    // Removing the effect drops the composited frame, because it was made with the old effect.
    EXPECT_FALSE(preview->hasFrame());  // until the next, unprocessed frame
}

}  // namespace
}  // namespace brivel
