#pragma once
// The pauses of a take as one track counts them: each runs, on the host clock,
// from the call of pause() to that of resume(), as the session and the take's
// other tracks count it. A sample is judged by when it was captured, not by when
// it reaches the writer: one captured before a pause is kept however late it is
// handed over, one captured during a pause is left out even when it arrives
// after the resume, and every kept sample moves back by the pauses that ended
// before it was captured, so the track does not shift against the others by how
// far its deliveries lagged.
//
// A plain value: its owner guards it.

#include "Platform/MediaSample.h"

#include <optional>
#include <utility>
#include <vector>

namespace brivel {

class CapturePauses {
public:
    // Ignored while paused.
    void pause(Nanoseconds at);
    // Ignored unless paused; a resume stamped before its pause ends the pause where it began.
    void resume(Nanoseconds at);
    bool isPaused() const { return pausedAt.has_value(); }
    // Whether a pause has begun, ended or not: until then capture time is the track's time.
    bool hasPaused() const { return pausedAt || !ended.empty(); }

    // How far a sample captured at `captureTime` moves back on the track's
    // pause-free timeline: the length of the pauses that ended by then. None when
    // it was captured during a pause, ended or still open: it is not recorded.
    std::optional<Nanoseconds> offsetAt(Nanoseconds captureTime) const;

private:
    std::optional<Nanoseconds> pausedAt;                  // the open pause's start
    std::vector<std::pair<Nanoseconds, Nanoseconds>> ended;  // [from, to) of each ended pause, in order
};

}  // namespace brivel
