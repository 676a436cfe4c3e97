#pragma once
// Counts the consecutive health ticks on which the screen track, after its
// first sample, is stale. At the required count it asks for one stream
// rebuild and starts counting again from zero.

#include "Recorder/CaptureHealth.h"

namespace brivel {

struct ScreenStallWatchdog {
    int requiredConsecutiveStaleTicks = 4;
    int consecutiveStaleTicks = 0;

    // True when this tick completes a run of stale ticks. A tick without a
    // screen track, before the first screen sample or with any other screen
    // status resets the count.
    bool observe(const CaptureHealthSnapshot& snapshot);

    void reset() { consecutiveStaleTicks = 0; }

    bool operator==(const ScreenStallWatchdog&) const = default;
};

}  // namespace brivel
