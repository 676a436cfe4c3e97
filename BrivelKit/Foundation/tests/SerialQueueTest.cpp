/*
 * These tests pin down SerialQueue's contract. Tasks given to async run one at a time in
 * submission order on the queue's own thread. sync waits for earlier tasks, runs inline when
 * called from the queue itself, and rethrows a task's exception. Delayed tasks run in due order,
 * and ones not yet due are dropped when the queue is destroyed. threadName shortens labels to
 * Linux's 15-byte thread-name limit.
 */
#include "Foundation/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace brivel {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Elapsed steady-clock time as fractional seconds.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TEST(SerialQueue, RunsTasksOneAtATimeInSubmissionOrder) {
    std::vector<int> order;  // touched only on the queue
    // A task that finds running non-zero on entry proves two tasks ran at once.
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
        // sync queued behind the 200 asyncs sees all of them done, so it runs after them in order.
        EXPECT_EQ(queue.sync([&] { return order.size(); }), 200u);
    }
    EXPECT_FALSE(overlapped);
    // Read after the queue is destroyed, so no task can still touch order.
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

TEST(SerialQueue, SyncRunsInlineOnItsOwnQueueAndPassesErrorsBack) {
    SerialQueue queue("recorder.test.sync");
    const int nested = queue.sync([&] {
        EXPECT_TRUE(queue.isCurrent());
        return queue.sync([] { return 7; });  // would deadlock if it queued
    });
    EXPECT_EQ(nested, 7);
    // The test thread itself is not the queue.
    EXPECT_FALSE(queue.isCurrent());
    // The task's exception is carried back to the caller of sync.
    EXPECT_THROW(queue.sync([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
    // A throwing async task does not stop the queue.
    queue.async([] { throw std::runtime_error("ignored"); });
    // The queue is still serving after the async task threw.
    EXPECT_EQ(queue.sync([] { return 1; }), 1);
}

TEST(SerialQueue, DelayedTasksRunInDueOrderAndUndueOnesAreDroppedAtTheEnd) {
    std::vector<std::string> ran;
    std::mutex m;
    const auto note = [&](std::string what) {
        std::lock_guard guard(m);
        ran.push_back(std::move(what));
    };
    std::promise<double> lateAt;  // outlives the queue, whose end may still run the task
    {
        SerialQueue queue("recorder.test.timers");
        const auto start = Clock::now();
        // Submitted first but due last.
        queue.asyncAfter(0.15, [&] { note("late"); lateAt.set_value(secondsSince(start)); });
        queue.asyncAfter(0.05, [&] { note("early"); });
        // Two tasks with the same delay run in submission order.
        queue.asyncAfter(0.05, [&] { note("early-second"); });
        queue.async([&] { note("now"); });
        // Never due within the test, so the expected list shows it dropped at destruction.
        queue.asyncAfter(60, [&] { note("never"); });
        std::future<double> late = lateAt.get_future();
        ASSERT_EQ(late.wait_for(10s), std::future_status::ready);
        // A delayed task never runs before its delay.
        EXPECT_GE(late.get(), 0.15);
        // Already queued, not delayed: destruction still runs it, as the expected list shows.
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
        // Labels of 15 bytes or fewer are kept whole. Otherwise each dotted part but the last
        // becomes its first letter, then the result is cut to 15: "recorder.camera.rollingWriter"
        // becomes "r.c.rollingWriter", 17 bytes, cut to "r.c.rollingWrit".
        EXPECT_EQ(SerialQueue::threadName(c.label), c.name);
        EXPECT_LE(SerialQueue::threadName(c.label).size(), 15u);
    }
}

}  // namespace
}  // namespace brivel
