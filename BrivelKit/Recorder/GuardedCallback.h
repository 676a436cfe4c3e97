#pragma once
// A callback slot shared between threads: set from any thread, called from any
// thread. The callback is copied out under the slot's own lock and called after
// the lock is released, so a callback may block or set the slot again; a
// replaced callback is destroyed outside the lock too.

#include <functional>
#include <mutex>
#include <utility>

namespace brivel {

template <class Signature>
class GuardedCallback;

template <class R, class... Args>
class GuardedCallback<R(Args...)> {
public:
    using Function = std::function<R(Args...)>;

    void set(Function function) {
        Function old;
        std::lock_guard lock(mutex);
        old = std::exchange(slot, std::move(function));
    }

    Function get() const {
        std::lock_guard lock(mutex);
        return slot;
    }

    // Calls the current callback, if any, outside the lock.
    void operator()(Args... args) const {
        if (Function function = get()) function(std::forward<Args>(args)...);
    }

private:
    mutable std::mutex mutex;  // guards slot
    Function slot;
};

}  // namespace brivel
