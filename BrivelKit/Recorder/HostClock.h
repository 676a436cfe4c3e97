#pragma once
// The host media clock: seconds of CLOCK_MONOTONIC, the clock that stamps
// captured frames and audio and anchors the tracks of a take to each other.
// Not wall-clock time; meaningful only within one boot.

#include <functional>

namespace brivel {

struct HostClock {
    static double now();
};

// A source of host-clock seconds, injected where tests choose the time.
using HostClockSource = std::function<double()>;

}  // namespace brivel
