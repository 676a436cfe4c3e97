#pragma once
// The master clock of one play, in edited seconds. It runs from the moment Play is pressed,
// on the monotonic clock, so pictures move at once; the sound device may take a while to
// open and to ask for its first sound. When the sound joins, it starts where the clock
// stands then, and from then on the clock is the sound output's played position: the
// pictures follow the sound, the sound never waits for them. The clock never runs
// backwards. Any thread.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace brivel {

class PlaybackClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Now = std::function<TimePoint()>;
    using Played = std::function<double()>;  // seconds of sound heard since the output started

    // `now`: the monotonic clock the play runs on until the sound joins.
    PlaybackClock(double startEdited, double rate, Now now);

    // Edited seconds now.
    double edited() const;
    // The sound joins at `joinedEdited` (where its first sample lies), its output having
    // played `played()` seconds at that moment; the clock follows the sound from then on.
    void join(double joinedEdited, Played played);
    bool hasJoined() const;

private:
    const double startEdited;
    const double rate;
    const Now now;
    const TimePoint started;
    mutable std::mutex mutex;  // guards the fields below
    struct Sound {
        double joinedEdited;
        double playedAtJoin;
        Played played;
    };
    std::optional<Sound> sound;
    mutable double last;  // the latest time given: the clock never goes back
};

}  // namespace brivel
