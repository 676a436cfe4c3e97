#pragma once
// Lets go of large things on a thread of its own: decoded pictures whose memory goes
// back to the system, workers whose destruction waits for their threads. The GUI
// thread hands them over and goes on; they are destroyed in the order given.
//
// Any thread. The process-wide queue lives until exit and destroys what is still
// queued then.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace brivel {

class DisposalQueue {
public:
    DisposalQueue();
    ~DisposalQueue();
    DisposalQueue(const DisposalQueue&) = delete;
    DisposalQueue& operator=(const DisposalQueue&) = delete;

    static DisposalQueue& shared();

    // Destroys `thing` on the queue's thread (now, on the caller's, when it is the queue's own).
    void dispose(std::shared_ptr<void> thing);
    template <class T>
    void dispose(std::unique_ptr<T> thing) {
        if (thing) dispose(std::shared_ptr<void>(std::move(thing)));
    }
    // Returns once everything handed over before the call is destroyed. For tests.
    void drain();

private:
    void run(std::stop_token stop);

    std::mutex mutex;  // guards the fields below
    std::condition_variable_any changed;
    std::deque<std::shared_ptr<void>> queued;
    std::uint64_t handedOver = 0;
    std::uint64_t destroyed = 0;
    std::jthread thread;  // last member: stopped first
};

}  // namespace brivel
