#include "DisposalQueue.h"

#include <QCoreApplication>

#include <mutex>

#include <pthread.h>

namespace brivel {

DisposalQueue::DisposalQueue() {
    thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

DisposalQueue::~DisposalQueue() {
    thread.request_stop();
    changed.notify_all();
    thread.join();
    queued.clear();  // what came after the thread stopped
}

DisposalQueue& DisposalQueue::shared() {
    static DisposalQueue queue;
    // Everything handed over is destroyed while the application still stands: left to the
    // exit handlers, a worker could still be tearing down a player while the process's
    // other statics are already gone, and its threads then end on freed memory.
    static std::once_flag drainAtQuit;
    std::call_once(drainAtQuit, [] { qAddPostRoutine([] { DisposalQueue::shared().drain(); }); });
    return queue;
}

void DisposalQueue::dispose(std::shared_ptr<void> thing) {
    if (!thing) return;
    if (std::this_thread::get_id() == thread.get_id()) {
        thing.reset();
        return;
    }
    {
        std::lock_guard lock(mutex);
        queued.push_back(std::move(thing));
        ++handedOver;
    }
    changed.notify_all();
}

void DisposalQueue::drain() {
    std::unique_lock lock(mutex);
    const std::uint64_t until = handedOver;
    changed.wait(lock, [&] { return destroyed >= until; });
}

void DisposalQueue::run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "disposal");
    while (true) {
        std::shared_ptr<void> next;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, stop, [&] { return !queued.empty(); });
            if (queued.empty()) return;  // stopped with nothing left
            next = std::move(queued.front());
            queued.pop_front();
        }
        next.reset();
        {
            std::lock_guard lock(mutex);
            ++destroyed;
        }
        changed.notify_all();
    }
}

}  // namespace brivel
