/*
 * One mutex guards both the end moment and the passed flag, so passes() on the capture thread and
 * a waiter on the session thread always see them change together.
 */
#include "CaptureEnd.h"

#include <chrono>

namespace brivel {

void CaptureEnd::reset() {
    std::lock_guard guard(mutex);
    end.reset();
    passed = false;
}

void CaptureEnd::mark(Nanoseconds moment) {
    std::lock_guard guard(mutex);
    // Only the first mark counts, so a repeated stop cannot move the end.
    if (!end) end = moment;
}

std::optional<Nanoseconds> CaptureEnd::moment() {
    std::lock_guard guard(mutex);
    return end;
}

bool CaptureEnd::passes(Nanoseconds time) {
    std::lock_guard guard(mutex);
    if (!end || time < *end) return false;
    if (!passed) {
        passed = true;
        passedNow.notify_all();
    }
    return true;
}

bool CaptureEnd::waitUntilPassed(double seconds, std::stop_token cancel) {
    std::unique_lock lock(mutex);
    if (!end) return false;
    // The predicate is checked before sleeping, so an end already passed returns at once; a stop
    // request also ends the wait early.
    passedNow.wait_for(lock, cancel, std::chrono::duration<double>(seconds), [this] { return passed; });
    return passed;
}

}  // namespace brivel
