#include "Foundation/SerialQueue.h"
#include "Recorder/StopStage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <condition_variable>
#include <stdexcept>
#include <thread>
#include <vector>

namespace brivel {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TEST(StopStage, FinishingInTimeReturnsAtOnce) {
    const auto start = Clock::now();
    EXPECT_EQ(withStopStageTimeout(5.0, [](std::stop_token) { return 42; }), 42);
    EXPECT_LT(secondsSince(start), 1.0);  // no waiting for the rest of the limit

    bool ran = false;
    withStopStageTimeout(5.0, [&](std::stop_token) { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(StopStage, TheOperationsOwnErrorComesOut) {
    EXPECT_THROW(withStopStageTimeout(5.0, [](std::stop_token) -> int { throw std::runtime_error("device busy"); }),
                 std::runtime_error);
}

TEST(StopStage, AHangThatHonoursCancellationTimesOutAfterTheLimit) {
    std::atomic<bool> cancelled{false};
    const auto start = Clock::now();
    EXPECT_THROW(withStopStageTimeout(0.2,
                                      [&](std::stop_token stop) {
                                          std::mutex m;
                                          std::condition_variable_any cv;
                                          std::unique_lock lock(m);
                                          cv.wait(lock, stop, [] { return false; });  // woken only by the stop
                                          cancelled = stop.stop_requested();
                                          return 1;
                                      }),
                 StopStageTimeoutError);
    const double elapsed = secondsSince(start);
    EXPECT_TRUE(cancelled);
    EXPECT_GE(elapsed, 0.2);
    EXPECT_LT(elapsed, 1.5);
}

TEST(StopStage, AHangThatIgnoresCancellationIsAwaitedThenTimesOut) {
    std::atomic<bool> finished{false};
    const auto start = Clock::now();
    EXPECT_THROW(withStopStageTimeout(0.1,
                                      [&](std::stop_token) {
                                          std::this_thread::sleep_for(400ms);
                                          finished = true;
                                      }),
                 StopStageTimeoutError);
    EXPECT_TRUE(finished);  // the call returned only once the operation had ended
    EXPECT_GE(secondsSince(start), 0.4);
}

TEST(StopStage, OddLimits) {
    EXPECT_THROW(withStopStageTimeout(-1.0, [](std::stop_token) { std::this_thread::sleep_for(50ms); }),
                 StopStageTimeoutError);
    EXPECT_THROW(withStopStageTimeout(std::nan(""), [](std::stop_token) { std::this_thread::sleep_for(50ms); }),
                 StopStageTimeoutError);
    EXPECT_EQ(withStopStageTimeout(std::numeric_limits<double>::infinity(), [](std::stop_token) { return 3; }), 3);
}

TEST(SerialQueue, RunsTasksOneAtATimeInSubmissionOrder) {
    std::vector<int> order;  // touched only on the queue
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    {
        SerialQueue queue("recorder.test.order");
        for (int i = 0; i < 200; ++i) {
            queue.async([&, i] {
                if (running.fetch_add(1) != 0) overlapped = true;
                order.push_back(i);
                running.fetch_sub(1);
            });
        }
        EXPECT_EQ(queue.sync([&] { return order.size(); }), 200u);
    }
    EXPECT_FALSE(overlapped);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

TEST(SerialQueue, SyncRunsInlineOnItsOwnQueueAndPassesErrorsBack) {
    SerialQueue queue("recorder.test.sync");
    const int nested = queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        return queue.sync([] { return 7; });  // would deadlock if it queued
    });
    EXPECT_EQ(nested, 7);
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
    // A throwing async task does not stop the queue.
    queue.async([] { throw std::runtime_error("ignored"); });
    EXPECT_EQ(queue.sync([] { return 1; }), 1);
}

TEST(SerialQueue, DelayedTasksRunInDueOrderAndUndueOnesAreDroppedAtTheEnd) {
    std::vector<std::string> ran;
    std::mutex m;
    const auto note = [&](std::string what) {
        std::lock_guard guard(m);
        ran.push_back(std::move(what));
    };
    {
        SerialQueue queue("recorder.test.timers");
        const auto start = Clock::now();
        std::atomic<double> lateAt{0};
        queue.asyncAfter(0.15, [&] { note("late"); lateAt = secondsSince(start); });
        queue.asyncAfter(0.05, [&] { note("early"); });
        queue.asyncAfter(0.05, [&] { note("early-second"); });
        queue.async([&] { note("now"); });
        queue.asyncAfter(60, [&] { note("never"); });
        std::this_thread::sleep_for(300ms);
        EXPECT_GE(lateAt.load(), 0.15);
        queue.async([&] { note("queued before destruction"); });
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "early", "early-second", "late", "queued before destruction"}));
}

TEST(SerialQueue, ThreadNamesFitLinux) {
    struct Case { const char* label; const char* name; };
    const Case cases[] = {
        {"brivel.log", "brivel.log"},
        {"recorder.screen.output", "r.s.output"},
        {"recorder.camera.rollingWriter", "r.c.rollingWrit"},
        {"recorder.microphone.session", "r.m.session"},
        {"averyveryverylongname", "averyveryverylo"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SerialQueue::threadName(c.label), c.name);
        EXPECT_LE(SerialQueue::threadName(c.label).size(), 15u);
    }
}

}  // namespace
}  // namespace brivel
