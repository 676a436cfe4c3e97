#pragma once
// When a grab thread's ticks fall due.

#include <chrono>

namespace brivel {

// The tick after the one due at `due`, served at `now`. Ticks keep their times
// (due plus whole periods), and those that fell due while a grab waited on a busy
// display server follow at once, in order, each grabbing what the screen shows
// by then: a slow grab costs no tick. Ticks more than `catchUp` behind `now` are
// given up, so that a long stall ends in a burst no longer than that.
inline std::chrono::nanoseconds nextGrabTick(std::chrono::nanoseconds due, std::chrono::nanoseconds now,
                                             std::chrono::nanoseconds period, std::chrono::nanoseconds catchUp) {
    std::chrono::nanoseconds next = due + period;
    if (now - next > catchUp) next += (now - next - catchUp + period - std::chrono::nanoseconds(1)) / period * period;
    return next;
}

}  // namespace brivel
