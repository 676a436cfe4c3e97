/*
 * Gives the play's edited time. Before a sound joins, it is the start plus elapsed monotonic time
 * × rate; afterwards, it is the join time plus the output's played seconds since the join × rate.
 * edited() returns the largest value given so far, so the clock never goes back.
 */
#include "PlaybackClock.h"

#include <algorithm>
#include <cmath>

namespace brivel {

PlaybackClock::PlaybackClock(double start, double playbackRate, Now monotonic)
    : startEdited(std::isfinite(start) ? std::max(0.0, start) : 0.0),
      rate(std::isfinite(playbackRate) && playbackRate > 0 ? playbackRate : 1.0), now(std::move(monotonic)),
      started(now()), last(startEdited) {}

double PlaybackClock::edited() const {
    std::lock_guard lock(mutex);
    double time = 0;
    if (sound) {
        time = sound->joinedEdited + std::max(0.0, sound->played() - sound->playedAtJoin) * rate;
    } else {
        time = startEdited + std::chrono::duration<double>(now() - started).count() * rate;
    }
    // Non-finite results are ignored and the previous value is returned.
    if (std::isfinite(time)) last = std::max(last, time);
    return last;
}

void PlaybackClock::join(double joinedEdited, Played played) {
    const double playedNow = played();
    std::lock_guard lock(mutex);
    sound = Sound{joinedEdited, playedNow, std::move(played)};
}

bool PlaybackClock::hasJoined() const {
    std::lock_guard lock(mutex);
    return sound.has_value();
}

}  // namespace brivel
