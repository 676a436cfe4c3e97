// Quitting the application while a take records: the take is stopped and kept before the
// application ends, never cancelled.
#include "BrivelApp/Shell/ApplicationQuit.h"
#include "EventLoopWait.h"
#include "RecordingControlFakes.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

// Runs ApplicationQuit against the recorder model with fake sessions; quits counts the calls to
// the quit callback, so a test can check that it ran exactly once.
class ApplicationQuitTest : public ::testing::Test, protected testing::RecorderWithFakeSessions {
protected:
    std::unique_ptr<ApplicationQuit> quitter(int patienceMs = ApplicationQuit::defaultPatienceMs) {
        // patienceMs bounds how long a quit waits for a take to settle, as the last test shows
        // with 50 ms.
        return std::make_unique<ApplicationQuit>(*model, [this] { ++quits; }, patienceMs);
    }
    int quits = 0;
};

TEST_F(ApplicationQuitTest, WithoutATakeTheApplicationEndsAtOnce) {
    auto quit = quitter();
    quit->request();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(quit->isWaiting());
}

TEST_F(ApplicationQuitTest, ARecordingTakeIsStoppedAndKeptBeforeTheApplicationEnds) {
    // holdStop keeps the stop from finishing until releaseStop, so the test can observe the
    // waiting state.
    prepareHandle = [](testing::FakeSessionHandle& h) { h.holdStop = true; };
    model->startRecording();
    ASSERT_TRUE(model->isRecording());
    auto quit = quitter();
    quit->request();
    quit->request();  // asked again while the take stops
    EXPECT_EQ(handle->calls, (std::vector<std::string>{"start", "stop"})) << "stopped once, never cancelled";
    EXPECT_EQ(quits, 0) << "the application waits for the take";
    EXPECT_TRUE(quit->isWaiting());

    // Finishing the stop ends the application within this call.
    handle->releaseStop();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(model->lastProjectURL(), handle->startedAt) << "the take ended as a kept project";
    EXPECT_TRUE(model->isIdle());
}

TEST_F(ApplicationQuitTest, ATakeStillStartingSettlesBeforeTheApplicationEnds) {
    // holdStart keeps the take preparing, so the quit arrives before the start finishes.
    prepareHandle = [](testing::FakeSessionHandle& h) { h.holdStart = true; };
    model->startRecording();
    ASSERT_TRUE(model->isPreparing());
    auto quit = quitter();
    quit->request();
    EXPECT_EQ(quits, 0);
    handle->releaseStart();
    // Waits on the event loop, since the quit follows the released start only after further events
    // are processed.
    EXPECT_TRUE(waitFor([&] { return quits == 1; }, 1000));
    EXPECT_FALSE(model->hasSession()) << "no take is left running as the application ends";
}

TEST_F(ApplicationQuitTest, AStopThatNeverEndsDoesNotKeepTheApplicationAlive) {
    prepareHandle = [](testing::FakeSessionHandle& h) { h.holdStop = true; };
    model->startRecording();
    // With 50 ms of patience the application ends although the stop is still held.
    auto quit = quitter(50);
    quit->request();
    EXPECT_TRUE(waitFor([&] { return quits == 1; }, 2000));
    EXPECT_EQ(handle->calls, (std::vector<std::string>{"start", "stop"}));
    handle->releaseStop();
    EXPECT_EQ(quits, 1) << "a late stop does not end the application twice";
}

}  // namespace
}  // namespace brivel
