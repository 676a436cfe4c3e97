/*
 * Turns a drag measured on the edited timeline into a new source-time span for a zoom region. Each
 * operation shifts the dragged edge through sourceTime and then applies its own bound: a floor at
 * 0, a minimum length, or both.
 */
#include "ZoomDragMath.h"

#include "Timeline.h"

namespace brivel {

namespace {
double atLeastZero(double value) { return value > 0 ? value : 0; }
}  // namespace

// Goes from source to edited time, adds the delta, then maps back. Cut material the drag crosses
// therefore adds no source distance.
double ZoomDragMath::sourceTime(double afterEditedDelta, double fromSource, const std::vector<EditSegment>& segments) {
    return Timeline::sourceTime(Timeline::editedTime(fromSource, segments) + afterEditedDelta, segments);
}

ZoomDragMath::Span ZoomDragMath::move(double startTime, double endTime, double deltaEditedSeconds,
                                      const std::vector<EditSegment>& segments) {
    const double start = atLeastZero(sourceTime(deltaEditedSeconds, startTime, segments));
    // The end is the start plus the old source length, so it may land inside cut material even
    // when the start does not.
    return {start, start + (endTime - startTime)};
}

ZoomDragMath::Span ZoomDragMath::resizeStart(double startTime, double endTime, double deltaEditedSeconds,
                                             const std::vector<EditSegment>& segments, double minDuration) {
    const double moved = atLeastZero(sourceTime(deltaEditedSeconds, startTime, segments));
    // Example: start 2, end 3 and minDuration 0.5 give latest 2.5. A drag reaching source 2.8 then
    // yields the span 2.5 to 3.
    const double latest = endTime - minDuration;
    return {moved < latest ? moved : latest, endTime};
}

ZoomDragMath::Span ZoomDragMath::resizeEnd(double startTime, double endTime, double deltaEditedSeconds,
                                           const std::vector<EditSegment>& segments, double minDuration) {
    const double moved = sourceTime(deltaEditedSeconds, endTime, segments);
    // Example: start 2 and minDuration 0.5 give earliest 2.5. A drag back to 2.1 then yields 2 to
    // 2.5.
    const double earliest = startTime + minDuration;
    return {startTime, moved > earliest ? moved : earliest};
}

}  // namespace brivel
