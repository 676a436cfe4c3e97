/*
 * Paints the waveform bars the timeline model works out as rounded pills centred on the lane's
 * middle line. It repaints when the timeline reports a new waveform, on top of whatever the base
 * lane already follows.
 */
#include "WaveformLaneItem.h"

#include "BrivelApp/InterfaceKit/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace brivel {

void WaveformLaneItem::follow(TimelineViewModel& timeline) {
    TimelineLaneItem::follow(timeline);
    // The base class's follow runs first; this adds only the repaint on a new waveform.
    connections << connect(&timeline, &TimelineViewModel::waveformChanged, this, [this] { update(); });
}

void WaveformLaneItem::paint(QPainter* painter) {
    if (!model) return;
    QColor played = Theme::accent();
    played.setAlphaF(0.85);
    QColor rest = Theme::Light::textMuted();
    rest.setAlphaF(0.5);
    painter->setPen(Qt::NoPen);
    const double mid = height() / 2;
    // Bars are asked for in content x, from offset to offset plus width, then shifted into the
    // item's x; the check below drops those wholly out of view.
    for (const auto& bar : model->waveformBars(offset, offset + width())) {
        const double x = bar.centerX - offset;
        if (x + bar.width < 0 || x - bar.width > width()) continue;
        painter->setBrush(bar.played ? played : rest);
        // A radius of half the width gives the bars round ends.
        const double radius = bar.width / 2;
        painter->drawRoundedRect(QRectF(x - bar.width / 2, mid - bar.height / 2, bar.width, bar.height), radius, radius);
    }
}

}  // namespace brivel
