#include "SerialQueue.h"

#include "FileLog.h"

#include <pthread.h>

namespace brivel {

SerialQueue::SerialQueue(std::string label) : queueLabel(std::move(label)) {
    thread = std::thread([this] {
        ::pthread_setname_np(::pthread_self(), threadName(queueLabel).c_str());
        run();
    });
    // Set before the constructor returns, so before any task reaches the thread (through the
    // mutex): the caller does not wait for the new thread to be scheduled, which on a busy
    // machine can take a time slice of every queue an object starts.
    threadID = thread.get_id();
}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard guard(mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
}

void SerialQueue::async(Task task) {
    {
        std::lock_guard guard(mutex);
        ready.push_back(std::move(task));
    }
    wake.notify_one();
}

void SerialQueue::asyncAfter(double seconds, Task task) {
    const auto delay = seconds > 0 ? std::chrono::duration<double>(seconds) : std::chrono::duration<double>(0);
    const TimePoint due = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(delay);
    {
        std::lock_guard guard(mutex);
        delayed.emplace(std::make_pair(due, nextSequence++), std::move(task));
    }
    wake.notify_one();
}

void SerialQueue::run() {
    std::unique_lock lock(mutex);
    for (;;) {
        // Move delayed tasks that are due into the ready list, in due order.
        const auto now = std::chrono::steady_clock::now();
        while (!delayed.empty() && delayed.begin()->first.first <= now) {
            ready.push_back(std::move(delayed.begin()->second));
            delayed.erase(delayed.begin());
        }
        if (!ready.empty()) {
            Task task = std::move(ready.front());
            ready.pop_front();
            lock.unlock();
            try {
                task();
            } catch (const std::exception& e) {
                FileLog::log("SerialQueue(" + queueLabel + "): task threw: " + e.what());
            } catch (...) {
                FileLog::log("SerialQueue(" + queueLabel + "): task threw a non-standard exception");
            }
            lock.lock();
            continue;
        }
        if (stopping) return;
        if (delayed.empty())
            wake.wait(lock);
        else
            wake.wait_until(lock, delayed.begin()->first.first);
    }
}

std::string SerialQueue::threadName(std::string_view label) {
    if (label.size() <= 15) return std::string(label);
    std::string name;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = label.find('.', start);
        if (dot == std::string_view::npos) {
            name += label.substr(start);
            break;
        }
        if (dot > start) name += label[start];
        name += '.';
        start = dot + 1;
    }
    return name.substr(0, 15);
}

}  // namespace brivel
