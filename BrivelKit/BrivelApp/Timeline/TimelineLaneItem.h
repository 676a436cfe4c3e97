#pragma once
// The base of the timeline's painted lanes (ruler, waveform, filmstrip): one item as
// wide as the visible part of the track content, placed at `viewportX` in it, that
// paints only what lies in view, however long the edit. Repaints when the timeline's
// layout or playhead changes.

#include "TimelineViewModel.h"

#include <QPointer>
#include <QQuickPaintedItem>

namespace brivel {

class TimelineLaneItem : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(brivel::TimelineViewModel* timeline READ timeline WRITE setTimeline NOTIFY timelineChanged)
    Q_PROPERTY(double viewportX READ viewportX WRITE setViewportX NOTIFY viewportXChanged)

public:
    explicit TimelineLaneItem(QQuickItem* parent = nullptr);

    TimelineViewModel* timeline() const { return model.data(); }
    void setTimeline(TimelineViewModel* timeline);
    double viewportX() const { return offset; }
    void setViewportX(double x);

signals:
    void timelineChanged();
    void viewportXChanged();

protected:
    // Connects the timeline's signals that this lane redraws on (layout and playhead by default).
    virtual void follow(TimelineViewModel& timeline);

    QPointer<TimelineViewModel> model;
    double offset = 0;
    QList<QMetaObject::Connection> connections;
};

}  // namespace brivel
