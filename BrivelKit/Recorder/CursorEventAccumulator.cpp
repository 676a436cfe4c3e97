/*
 * Appends each cursor event in call order with clamped position; only moves are thinned, timed
 * from the last kept move.
 */
#include "CursorEventAccumulator.h"

namespace brivel {

double CursorEventAccumulator::clamp(double v) {
    const double low = v >= 0 ? v : 0;  // NaN fails the test and becomes 0
    return low < 1 ? low : 1;
}

void CursorEventAccumulator::recordMove(double t, double x, double y) {
    // With a 0.05 s interval, a move 0.01 s after the last kept one is dropped and lastMoveT
    // stays.
    if (lastMoveT && t - *lastMoveT < moveSampleInterval) return;
    lastMoveT = t;
    recorded.push_back({t, clamp(x), clamp(y), CursorEventType::move});
}

void CursorEventAccumulator::recordClick(double t, double x, double y, bool down) {
    recorded.push_back({t, clamp(x), clamp(y), down ? CursorEventType::down : CursorEventType::up});
}

void CursorEventAccumulator::recordKey(double t) { recorded.push_back({t, 0, 0, CursorEventType::key}); }

}  // namespace brivel
