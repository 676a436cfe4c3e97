/*
 * Checks withStopStageTimeout, which runs an operation with a stop token under a limit in seconds.
 * An operation that ends in time gives back its result, or its own exception, at once. One that
 * runs past the limit has a stop requested and is waited for until it returns. Only then does the
 * call throw StopStageTimeoutError. Elapsed times come from the steady clock.
 */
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

// The operation waits on a condition variable whose predicate never holds, so only the stop
// request after 0.2 s can end it. The upper bound shows the call did not wait much longer than the
// limit.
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
                                          std::this_thread::sleep_for(400ms);  // a hang past the limit
                                          finished = true;
                                      }),
                 StopStageTimeoutError);
    // The limit is 0.1 s, yet the timeout error comes only after the 400 ms sleep has ended. The
    // call does not abandon an operation that is still running.
    EXPECT_TRUE(finished);  // the call returned only once the operation had ended
    EXPECT_GE(secondsSince(start), 0.4);
}

// A negative or NaN limit counts as already exceeded, so even a 50 ms operation times out. An
// infinite limit never times out.
TEST(StopStage, OddLimits) {
    EXPECT_THROW(withStopStageTimeout(-1.0, [](std::stop_token) { std::this_thread::sleep_for(50ms); /* an operation that takes a while */ }),
                 StopStageTimeoutError);
    EXPECT_THROW(withStopStageTimeout(std::nan(""), [](std::stop_token) { std::this_thread::sleep_for(50ms); /* an operation that takes a while */ }),
                 StopStageTimeoutError);
    EXPECT_EQ(withStopStageTimeout(std::numeric_limits<double>::infinity(), [](std::stop_token) { return 3; }), 3);
}

}  // namespace
}  // namespace brivel
