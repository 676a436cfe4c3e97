/*
 * Decides on each health tick whether the screen track has been stale long enough in a row to ask
 * for one stream rebuild.
 */
#include "ScreenStallWatchdog.h"

#include <algorithm>

namespace brivel {

bool ScreenStallWatchdog::observe(const CaptureHealthSnapshot& snapshot) {
    const auto screen = std::find_if(snapshot.tracks.begin(), snapshot.tracks.end(),
                                     [](const TrackHealthSnapshot& t) { return t.track == CaptureTrack::screen; });
    const bool stale = screen != snapshot.tracks.end() && screen->lastSampleAt.has_value() &&
                       screen->status == CaptureHealthStatus::stale;
    if (!stale) {
        consecutiveStaleTicks = 0;
        return false;
    }
    // With the default of 4, the fourth stale tick in a row returns true; a required count below 1
    // counts as 1.
    if (++consecutiveStaleTicks < std::max(1, requiredConsecutiveStaleTicks)) return false;
    consecutiveStaleTicks = 0;
    return true;
}

}  // namespace brivel
