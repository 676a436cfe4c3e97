#pragma once
// Where a track's capture ends when the take's stop begins, for a track that is
// stopped only after the tracks before it: the take ends at that moment for all
// of them, so what is captured from it on is not written (nor encoded), and the
// track's capture can end as soon as a sample from after the moment shows that
// everything captured before it has arrived.
//
// Times are capture times on the host clock (CLOCK_MONOTONIC). A sample stamped
// before the end is kept even when it arrives after it.
//
// Threads: mark() and waitUntilPassed() from the session's thread, passes() from
// the capture thread.

#include "Platform/MediaSample.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>

namespace brivel {

class CaptureEnd {
public:
    // A new take: no end yet.
    void reset();
    // The take's stop began at `moment`; a later mark keeps the first one.
    void mark(Nanoseconds moment);
    // Whether a sample captured at `time` lies at or after the end. The first one
    // that does wakes waitUntilPassed(); until mark() every sample is before it.
    bool passes(Nanoseconds time);
    // Waits until a sample at or after the end arrived, for at most `seconds` and
    // no longer than `cancel` allows (a capture gone dark delivers none).
    // True when one arrived; false at once when there is no end.
    bool waitUntilPassed(double seconds, std::stop_token cancel);
    // The moment marked, if any.
    std::optional<Nanoseconds> moment();

private:
    std::mutex mutex;
    std::condition_variable_any passedNow;
    std::optional<Nanoseconds> end;
    bool passed = false;
};

}  // namespace brivel
