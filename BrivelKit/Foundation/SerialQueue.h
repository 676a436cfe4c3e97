#pragma once
// A serial queue: one thread that runs submitted tasks one at a time, in the
// order they were submitted. Track recorders run their capture and writer work
// on these, named by dotted labels ("recorder.microphone.rollingWriter").
//
// - async(): queue a task and return at once; any thread.
// - asyncAfter(): queue a task to run no earlier than `seconds` from now
//   (timers); tasks due at the same instant keep their submission order.
// - sync(): run a task on the queue and wait for its result (or its
//   exception). Called from a task of the same queue it runs inline instead of
//   deadlocking.
// - Destruction runs every task already due (and any they queue), drops
//   delayed tasks that are not due yet, then joins the thread. Destroying a
//   queue from one of its own tasks is not allowed.
//
// A task that throws from async()/asyncAfter() is logged to the file log and
// the queue goes on.
//
// Linux cuts thread names to 15 characters, so the thread gets a short form of
// the label (threadName()); logs use the full label.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>

namespace brivel {

class SerialQueue {
public:
    using Task = std::function<void()>;

    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void async(Task task);
    void asyncAfter(double seconds, Task task);

    template <class F>
    auto sync(F&& work) -> std::invoke_result_t<F> {
        using R = std::invoke_result_t<F>;
        if (isCurrent()) return std::forward<F>(work)();
        std::packaged_task<R()> packaged(std::forward<F>(work));
        std::future<R> result = packaged.get_future();
        async([&packaged] { packaged(); });
        return result.get();
    }

    // Whether the calling thread is this queue's thread.
    bool isCurrent() const { return std::this_thread::get_id() == threadID; }
    const std::string& label() const { return queueLabel; }

    // At most 15 characters: the label itself when it fits, otherwise every
    // dotted component but the last cut to its first letter
    // ("recorder.screen.output" -> "r.s.output"), then cut to 15.
    static std::string threadName(std::string_view label);

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    void run();  // queue thread

    const std::string queueLabel;
    std::mutex mutex;  // guards ready, delayed, nextSequence, stopping
    std::condition_variable wake;
    std::deque<Task> ready;
    std::map<std::pair<TimePoint, std::uint64_t>, Task> delayed;
    std::uint64_t nextSequence = 0;
    bool stopping = false;
    std::thread::id threadID;
    std::thread thread;  // last member: started last, joined first
};

}  // namespace brivel
