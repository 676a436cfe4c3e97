// Background jobs: dropping a job asks it to stop without waiting for it, and waiting for
// all of them also covers work that must run to its end and jobs started by other jobs.
#include "BrivelApp/AppCore/BackgroundJobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <utility>

namespace brivel {
namespace {

using namespace std::chrono_literals;

TEST(BackgroundJobs, ADroppedJobIsAskedToStopAndTheWaitCoversEveryJob) {
    auto sawStop = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<int>>(0);
    {
        BackgroundJob job = BackgroundJobs::start([sawStop, release, finished](std::stop_token stop) {
            while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
            sawStop->store(true);
            // Ends only once released: whoever dropped the job must not have waited for this.
            while (!release->load()) std::this_thread::sleep_for(1ms);
            ++*finished;
        });
    }  // dropped: returns although the work goes on
    BackgroundJobs::run([release, finished] {
        while (!release->load()) std::this_thread::sleep_for(1ms);
        // A job started by a job is waited for too.
        BackgroundJobs::run([finished] {
            std::this_thread::sleep_for(20ms);  // work that takes a while, outlasting the job that started it
            ++*finished;
        });
        ++*finished;
    });
    EXPECT_FALSE(BackgroundJobs::waitForAll(50));
    EXPECT_GE(BackgroundJobs::running(), 2);
    release->store(true);
    ASSERT_TRUE(BackgroundJobs::waitForAll(5000));
    EXPECT_TRUE(sawStop->load());
    EXPECT_EQ(finished->load(), 3);
    EXPECT_EQ(BackgroundJobs::running(), 0);

    // A job moved into another owner stays running until that owner lets it go.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    BackgroundJob moved;
    {
        BackgroundJob first = BackgroundJobs::start([stopped](std::stop_token stop) {
            while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
            stopped->store(true);
        });
        moved = std::move(first);
    }
    std::this_thread::sleep_for(20ms);  // room for a stop that must not come: nothing to wait for
    EXPECT_FALSE(stopped->load());
    moved.cancel();
    ASSERT_TRUE(BackgroundJobs::waitForAll(5000));
    EXPECT_TRUE(stopped->load());
}

TEST(BackgroundJobs, AnIdleThreadTakesTheNextJobAndALongJobHoldsUpNone) {
    // Each job marks the thread it runs on; a thread made for a job is unmarked (even when its id is
    // an old one's). One job after another, the pool's few idle threads take them all.
    static thread_local bool ranAJob = false;
    int onFreshThreads = 0;
    for (int i = 0; i < 20; ++i) {
        auto ran = std::make_shared<std::promise<bool>>();
        BackgroundJobs::run([ran] { ran->set_value(std::exchange(ranAJob, true)); });
        if (!ran->get_future().get()) ++onFreshThreads;
        ASSERT_TRUE(BackgroundJobs::waitForAll(5000));
    }
    EXPECT_LE(onFreshThreads, 5);  // no thread of its own for each job

    // A job that runs until it is stopped leaves the next job a thread.
    auto shortEnded = std::make_shared<std::promise<void>>();
    BackgroundJob longJob = BackgroundJobs::start([](std::stop_token stop) {
        while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    });
    BackgroundJobs::run([shortEnded] { shortEnded->set_value(); });
    EXPECT_EQ(shortEnded->get_future().wait_for(5s), std::future_status::ready);
    longJob.cancel();
    ASSERT_TRUE(BackgroundJobs::waitForAll(5000));
}

}  // namespace
}  // namespace brivel
