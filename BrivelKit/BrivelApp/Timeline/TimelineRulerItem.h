#pragma once
// QML's `TimelineRuler`: the ticks (one per second, tall every 5 s) and the "mm:ss"
// labels of the timeline's ruler, painted for the part in view. Takes no input: the
// drag over it is the timeline view's.

#include "TimelineLaneItem.h"

namespace brivel {

class TimelineRulerItem : public TimelineLaneItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(TimelineRuler)

public:
    explicit TimelineRulerItem(QQuickItem* parent = nullptr) : TimelineLaneItem(parent) {}
    void paint(QPainter* painter) override;

protected:
    void follow(TimelineViewModel& timeline) override;
};

}  // namespace brivel
