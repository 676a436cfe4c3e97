#pragma once
// A one-shot timer for retries, injected so that tests decide when time has passed.

#include <chrono>
#include <functional>

namespace brivel {

class RetryTimer {
public:
    virtual ~RetryTimer() = default;
    // Runs `fire` once after `delay` on the caller's thread, replacing any waiting shot.
    virtual void start(std::chrono::seconds delay, std::function<void()> fire) = 0;
    // The waiting shot, if any, never fires.
    virtual void cancel() = 0;
};

}  // namespace brivel
