/*
 * Records pause intervals and gives, for a capture time, the total paused time before it.
 */
#include "CapturePauses.h"

#include <algorithm>

namespace brivel {

void CapturePauses::pause(Nanoseconds at) {
    if (!pausedAt) pausedAt = at;
}

void CapturePauses::resume(Nanoseconds at) {
    if (!pausedAt) return;
    ended.emplace_back(*pausedAt, std::max(at, *pausedAt));
    pausedAt.reset();
}

std::optional<Nanoseconds> CapturePauses::offsetAt(Nanoseconds captureTime) const {
    if (pausedAt && captureTime >= *pausedAt) return std::nullopt;
    Nanoseconds offset{0};
    // Example: pauses 10–15 and 20–22 give 7 at time 25 and nothing at 12. The early break relies
    // on resume appending pauses in time order.
    for (const auto& [from, to] : ended) {
        if (captureTime < from) break;
        if (captureTime < to) return std::nullopt;
        offset += to - from;
    }
    return offset;
}

}  // namespace brivel
