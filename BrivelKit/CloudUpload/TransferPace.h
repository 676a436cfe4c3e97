#pragma once
// How long a transfer still needs, judged by its recent progress only: the bytes that arrived in
// the last `window` seconds, over the time from the first report among them to the present (so
// a pause slows the estimate down at once). It says nothing until two reports lie in the window,
// and nothing once no byte has arrived for `stall` seconds: a stalled transfer has no end to
// foresee. Times are seconds on one monotonic clock, given by the caller. Not thread-safe.

#include <QtGlobal>

#include <deque>
#include <optional>

namespace brivel {

class TransferPace {
public:
    static constexpr double window = 10;
    static constexpr double stall = 5;

    void reset() { samples.clear(); }
    // `bytes` of the transfer had arrived at `now`; a report of no more bytes than the last one
    // changes nothing.
    void record(double now, qint64 bytes);
    // Seconds until `total` bytes will have arrived, or nothing.
    std::optional<double> secondsLeft(double now, qint64 total) const;

private:
    struct Sample {
        double time;
        qint64 bytes;
    };
    std::deque<Sample> samples;  // oldest first, none older than the window of the last report
};

}  // namespace brivel
