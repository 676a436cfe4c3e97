#pragma once
// Collects the cursor events of one take while it is recorded. Moves are
// thinned to at most one per `moveSampleInterval` (measured from the last
// recorded move), positions are clamped to 0...1 (NaN becomes 0); clicks and
// key events are never thinned. The caller stamps events with the take's
// elapsed seconds and positions normalised to the captured frame, y from the
// top.
//
// No lock of its own: its owner serialises record calls and reads.

#include "EditModel/CursorTimeline.h"

#include <optional>
#include <vector>

namespace brivel {

class CursorEventAccumulator {
public:
    explicit CursorEventAccumulator(double moveSampleInterval) : moveSampleInterval(moveSampleInterval) {}

    void recordMove(double t, double x, double y);
    void recordClick(double t, double x, double y, bool down);
    void recordKey(double t);

    // In recording order.
    const std::vector<CursorEvent>& events() const { return recorded; }
    // The events as a cursor track: non-finite times dropped, stably sorted by time.
    CursorTimeline timeline() const { return CursorTimeline(recorded); }

    double sampleInterval() const { return moveSampleInterval; }

    bool operator==(const CursorEventAccumulator&) const = default;

private:
    static double clamp(double v);

    std::vector<CursorEvent> recorded;
    std::optional<double> lastMoveT;
    double moveSampleInterval;
};

}  // namespace brivel
