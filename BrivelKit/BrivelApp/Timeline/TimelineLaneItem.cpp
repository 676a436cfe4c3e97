/*
 * Holds the lane's timeline and scroll offset, and repaints when either changes. Subclasses choose
 * which timeline signals to follow by overriding follow().
 */
#include "TimelineLaneItem.h"

namespace brivel {

TimelineLaneItem::TimelineLaneItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void TimelineLaneItem::setTimeline(TimelineViewModel* timeline) {
    if (timeline == model) return;
    // The old timeline's connections go before the new one's are made, so a replaced timeline no
    // longer repaints this lane.
    for (const auto& connection : connections) disconnect(connection);
    connections.clear();
    model = timeline;
    // A null timeline leaves the lane with no connections.
    if (timeline) follow(*timeline);
    emit timelineChanged();
    update();
}

void TimelineLaneItem::follow(TimelineViewModel& timeline) {
    connections << connect(&timeline, &TimelineViewModel::layoutChanged, this, [this] { update(); });
    connections << connect(&timeline, &TimelineViewModel::playheadChanged, this, [this] { update(); });
}

void TimelineLaneItem::setViewportX(double x) {
    if (x == offset) return;
    offset = x;
    emit viewportXChanged();
    update();
}

}  // namespace brivel
