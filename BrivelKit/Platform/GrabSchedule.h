#pragma once
// When a grab thread's ticks fall due.

#include <chrono>

namespace brivel {

// The tick after the one due at `due`, served at `now`. Ticks keep their times
// (due plus whole periods): one served late but within its own period leaves the
// next where it was, so a grab that waited on a busy display server costs no
// tick; ticks whose whole period went by meanwhile are given up, not served in a
// burst of pictures taken moments apart.
inline std::chrono::nanoseconds nextGrabTick(std::chrono::nanoseconds due, std::chrono::nanoseconds now,
                                             std::chrono::nanoseconds period) {
    const auto passed = now > due ? (now - due) / period : 0;
    return due + (passed + 1) * period;
}

}  // namespace brivel
