#pragma once
// One stop stage raced against a time limit.
//
// withStopStageTimeout(seconds, operation) runs operation(std::stop_token) on
// a worker thread. The first to finish decides:
// - the operation returns: its value is returned;
// - the operation throws: the same exception is rethrown;
// - the limit passes first: a stop is requested on the operation's token, the
//   call waits until the operation has really ended, then throws
//   StopStageTimeoutError (whatever the late operation returned or threw).
// An operation that ignores its token therefore keeps the stage waiting
// beyond the limit, so every wait inside a track recorder's stop must be
// bounded or woken by the token (std::stop_callback, condition_variable_any).
//
// Limits: a negative or NaN limit counts as 0 (the stage times out unless the
// operation has already finished), +infinity (or more than 1e9 s) means no limit.

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

namespace brivel {

struct StopStageTimeoutError : std::exception {
    const char* what() const noexcept override { return "stop stage timed out"; }
    bool operator==(const StopStageTimeoutError&) const { return true; }
};

template <class F>
auto withStopStageTimeout(double seconds, F operation) -> std::invoke_result_t<F&, std::stop_token> {
    using T = std::invoke_result_t<F&, std::stop_token>;
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::optional<Stored> value;
    std::exception_ptr error;

    std::jthread worker([&](std::stop_token stop) {
        std::optional<Stored> result;
        std::exception_ptr thrown;
        try {
            if constexpr (std::is_void_v<T>) {
                operation(stop);
                result.emplace(true);
            } else {
                result.emplace(operation(stop));
            }
        } catch (...) {
            thrown = std::current_exception();
        }
        std::lock_guard guard(mutex);
        value = std::move(result);
        error = thrown;
        done = true;
        finished.notify_all();
    });

    bool timedOut = false;
    {
        std::unique_lock lock(mutex);
        if (seconds > 1e9) {  // +infinity, or so long that it is no limit
            finished.wait(lock, [&] { return done; });
        } else {
            const double limit = seconds > 0 ? seconds : 0;  // NaN compares false: 0
            const auto deadline = std::chrono::steady_clock::now() +
                                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(limit));
            timedOut = !finished.wait_until(lock, deadline, [&] { return done; });
        }
    }
    if (timedOut) {
        worker.request_stop();
        worker.join();  // the stage ends only when the operation has
        throw StopStageTimeoutError{};
    }
    worker.join();
    if (error) std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>) return std::move(*value);
}

}  // namespace brivel
