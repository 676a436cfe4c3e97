#pragma once
// The lock of a PulseAudio threaded main loop, held for a scope: every pa_*
// call outside the loop's own callbacks must be made under it. Released at the
// end of the scope, or earlier by unlock() (before a call that takes it again).
// Header-only: a module that uses it links libpulse.

#include <pulse/thread-mainloop.h>

#include <utility>

namespace brivel {

class PulseMainLoopLock {
public:
    explicit PulseMainLoopLock(pa_threaded_mainloop* loop) : loop(loop) { pa_threaded_mainloop_lock(loop); }
    ~PulseMainLoopLock() { unlock(); }
    PulseMainLoopLock(const PulseMainLoopLock&) = delete;
    PulseMainLoopLock& operator=(const PulseMainLoopLock&) = delete;

    void unlock() {
        if (loop) pa_threaded_mainloop_unlock(std::exchange(loop, nullptr));
    }

private:
    pa_threaded_mainloop* loop;
};

}  // namespace brivel
