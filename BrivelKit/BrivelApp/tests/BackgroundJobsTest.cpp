// Background jobs: dropping a job asks it to stop without waiting for it, and waiting for
// all of them also covers work that must run to its end and jobs started by other jobs; a
// job's result reaches its context on the GUI thread, or nobody once the context is gone.
#include "BrivelApp/AppCore/BackgroundJobs.h"

#include "EventLoopWait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>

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

TEST(BackgroundJobs, AResultReachesItsContextOnTheGuiThreadUnlessTheContextWentFirst) {
    const auto onGuiThread = [] { return QThread::currentThread() == QCoreApplication::instance()->thread(); };
    auto context = std::make_unique<QObject>();

    // A result that can only be moved, handed over on the GUI thread.
    std::unique_ptr<int> got;
    bool gotOnGuiThread = false;
    BackgroundJobs::run(
        context.get(), [] { return std::make_unique<int>(7); },
        [&](std::unique_ptr<int> value) {
            got = std::move(value);
            gotOnGuiThread = onGuiThread();
        });
    ASSERT_TRUE(waitFor([&] { return got != nullptr; }));
    EXPECT_EQ(*got, 7);
    EXPECT_TRUE(gotOnGuiThread);

    // The context goes while the work runs: nothing is handed over, and what the work and the
    // hand-over held is let go of on the GUI thread (it may be the last hold on an object that
    // lives there).
    struct Held {
        explicit Held(std::atomic<int>& where) : where(where) {}
        ~Held() { where.store(QThread::currentThread() == QCoreApplication::instance()->thread() ? 1 : 2); }
        std::atomic<int>& where;  // 0: not yet, 1: on the GUI thread, 2: elsewhere
    };
    std::atomic<int> workLetGo{0};
    std::atomic<int> doneLetGo{0};
    auto workHeld = std::make_shared<Held>(workLetGo);
    auto doneHeld = std::make_shared<Held>(doneLetGo);
    std::promise<void> release;
    bool handedOver = false;
    BackgroundJobs::run(
        context.get(), [workHeld, running = release.get_future().share()] { running.wait(); },
        [&handedOver, doneHeld] { handedOver = true; });
    workHeld.reset();
    doneHeld.reset();
    context.reset();
    release.set_value();
    ASSERT_TRUE(BackgroundJobs::waitForAll(5000));
    ASSERT_TRUE(waitFor([&] { return workLetGo.load() != 0 && doneLetGo.load() != 0; }));
    EXPECT_EQ(workLetGo.load(), 1);
    EXPECT_EQ(doneLetGo.load(), 1);
    EXPECT_FALSE(handedOver);
}

}  // namespace
}  // namespace brivel
