#pragma once
// QML's `WaveformLane`: the microphone's loudness as bars under every kept segment, in
// the accent colour up to the playhead and grey after it, painted for the part in view
// from the envelope the timeline holds (blank until it has arrived).

#include "TimelineLaneItem.h"

namespace brivel {

class WaveformLaneItem : public TimelineLaneItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(WaveformLane)

public:
    explicit WaveformLaneItem(QQuickItem* parent = nullptr) : TimelineLaneItem(parent) {}
    void paint(QPainter* painter) override;

protected:
    void follow(TimelineViewModel& timeline) override;
};

}  // namespace brivel
