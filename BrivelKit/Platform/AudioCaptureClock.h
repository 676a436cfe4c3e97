#pragma once
// The CLOCK_MONOTONIC capture time of every frame of one record stream, from
// the sound server's timing snapshots.
//
// A snapshot says that at `instant` the frame being captured lay `latency`
// beyond the `writtenFrames` the source had handed to the stream; so frame 0
// was captured at instant - (writtenFrames + latency) as time: the snapshot's
// origin. One origin per snapshot is noisy, and its errors all point the same
// way, late:
//  - `instant` is read when the answer reaches us, after the server took it;
//  - a source that hands its frames over in bursts reports a position that
//    stands still between bursts while time runs on. For a filter source over
//    a sink's monitor (a virtual microphone) the server does not make up for
//    it: it clamps the filter's negative latency at zero and does not count
//    what our stream's own delay queue holds back, so the origin comes out
//    late by the time since the last burst, anywhere from zero to a whole
//    block of the sink (10 ms and more).
// So the clock takes the lower edge of the origins of the last second (the
// earliest but one, which also sets aside one stray early figure) rather than
// their middle; snapshots must fall at every phase of the source's bursts for
// that edge to be reached: the caller asks for them often (some 50 a second)
// and at irregular intervals.
// Snapshots taken while the source delivers nothing (before its first frame,
// or while it is suspended) say nothing about where its next frames will be
// captured and are not counted; a source that comes back after more than the
// window is timed by its new snapshots alone, and gives no capture time until
// they are enough again.

#include "MediaSample.h"

#include <cstdint>
#include <deque>
#include <optional>

namespace brivel {

class AudioCaptureClock {
public:
    struct Options {
        int sampleRate = 48000;
        Nanoseconds window = nanosecondsPerSecond;
        int settledSnapshots = 20;  // counted snapshots before capture times are given
    };

    struct Snapshot {
        Nanoseconds instant{0};          // CLOCK_MONOTONIC, when the server took it
        std::int64_t writtenFrames = 0;  // frames the source had handed to the stream by then
        Nanoseconds latency{0};          // from the last written frame to the one being captured
        bool operator==(const Snapshot&) const = default;
    };

    AudioCaptureClock() : AudioCaptureClock(Options{}) {}
    explicit AudioCaptureClock(Options options) : options(options) {}

    // The capture time of frame 0 that one snapshot implies.
    static Nanoseconds originOf(const Snapshot& snapshot, int sampleRate);

    void add(const Snapshot& snapshot);
    // False until the first snapshots are counted, and again after a source that
    // delivered nothing for longer than the window comes back.
    bool settled() const { return origin.has_value(); }
    // The capture time of a frame of the stream; only once settled().
    Nanoseconds captureTime(std::int64_t frame) const;

private:
    struct Counted {
        Nanoseconds instant{0};
        Nanoseconds origin{0};
    };

    Options options;
    std::deque<Counted> window;  // counted snapshots of the last `options.window`
    int counted = 0;
    std::int64_t lastWrittenFrames = 0;
    std::optional<Nanoseconds> origin;
};

}  // namespace brivel
