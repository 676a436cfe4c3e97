/*
 * Paints the ruler for the visible window. It draws ticks only for the seconds in view and labels
 * from TimelineRuler's plan, each shifted left by the viewport offset. Only layout changes repaint
 * it; playhead moves do not.
 */
#include "TimelineRulerItem.h"

#include "TimelineRuler.h"

#include "BrivelApp/InterfaceKit/InterfaceFonts.h"
#include "BrivelApp/InterfaceKit/Theme.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace brivel {

void TimelineRulerItem::follow(TimelineViewModel& timeline) {
    // Overrides the base's connections, so the playhead signal is never connected here.
    connections << connect(&timeline, &TimelineViewModel::layoutChanged, this, [this] { update(); });
}

void TimelineRulerItem::paint(QPainter* painter) {
    if (!model) return;
    const TimelineGeometry geometry = model->geometry();
    const int total = TimelineRuler::totalSeconds(geometry.editedDuration);
    // Widened by one label width on each side, so labels centred just outside the view still draw
    // their visible part.
    const double from = offset - TimelineRuler::estimatedLabelWidth;
    const double to = offset + width() + TimelineRuler::estimatedLabelWidth;

    QColor tick = Theme::Light::textMuted();
    tick.setAlphaF(0.45);
    // Only the seconds in view: a two-hour edit has 7,201 ticks.
    const double perSecond = geometry.isDegenerate() ? 0 : geometry.width / geometry.editedDuration;
    int first = 0;
    int last = total;
    if (perSecond > 0) {
        // Example: at 10 points per second with offset 300 and width 400, from is 256 and to is
        // 744. That gives first 25 and last 75, both clamped to 0...total.
        first = std::clamp(static_cast<int>(std::floor(from / perSecond)), 0, total);
        last = std::clamp(static_cast<int>(std::ceil(to / perSecond)), 0, total);
    }
    for (int s = first; s <= last; ++s) {
        const double x = geometry.x(s) - offset;
        const bool tall = s % TimelineRuler::labelStep == 0;
        painter->fillRect(QRectF(x - 0.5, 0, 1, tall ? 8 : 4), tick);
    }

    QFont font(InterfaceFonts::monospacedFamily());
    font.setPixelSize(9);
    font.setWeight(QFont::Medium);
    painter->setFont(font);
    painter->setPen(Theme::Light::disabled());
    const QFontMetricsF metrics(font);
    double previousEnd = -std::numeric_limits<double>::infinity();
    for (int s : TimelineRuler::labelSeconds(total, geometry)) {
        const double x = geometry.x(s) - offset;
        // Labels well outside the view are skipped before any text is measured.
        if (x < -TimelineRuler::estimatedLabelWidth || x > width() + TimelineRuler::estimatedLabelWidth) continue;
        const QString text = TimelineRuler::label(s);
        const double w = metrics.horizontalAdvance(text);
        // Centred at (x + 16, height - 4), but never past the end of the timeline, where the
        // last label would be cut off; one that would then run into the label before it is left out.
        const double left = std::min(x + 16 - w / 2, geometry.width - offset - w);
        // This pass uses measured widths with a 2-point gap, tighter than the estimate
        // labelSeconds used. previousEnd covers only labels drawn in this paint.
        if (left < previousEnd + 2) continue;
        previousEnd = left + w;
        // The baseline is shifted by half of ascent minus descent, so the text's vertical middle
        // sits at height - 4.
        painter->drawText(QPointF(left, TimelineRuler::height - 4 + (metrics.ascent() - metrics.descent()) / 2), text);
    }
}

}  // namespace brivel
