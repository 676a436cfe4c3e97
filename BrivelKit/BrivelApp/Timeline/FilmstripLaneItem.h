#pragma once
// QML's `FilmstripLane`: the screen thumbnails of every kept segment, each cell cut
// into slots (FilmstripPlan) and clipped to the cell's rounded shape, painted for the
// part in view. A slot without its picture shows the nearest cached one (so a trim,
// which moves every slot, keeps the strip), or else the placeholder fill; the pictures
// missing are asked of the timeline's filmstrip cache once the lane has been still for a
// moment, so slots passed while scrolling or zooming start no decoding.

#include "FilmstripPlan.h"
#include "TimelineLaneItem.h"

#include <QTimer>

namespace brivel {

class FilmstripLaneItem : public TimelineLaneItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(FilmstripLane)

public:
    static constexpr int requestDelayMs = 120;

    explicit FilmstripLaneItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

protected:
    void follow(TimelineViewModel& timeline) override;

private:
    void requestMissing();
    QSize pixels(double slotWidth) const;

    QTimer requestTimer;
};

}  // namespace brivel
