/*
 * The pure arithmetic behind the ruler: the whole-second count and the greedy, left-to-right
 * placement of labels.
 */
#include "TimelineRuler.h"

#include <cmath>
#include <limits>

namespace brivel {

int TimelineRuler::totalSeconds(double editedDuration) {
    if (!std::isfinite(editedDuration) || editedDuration <= 0) return 0;
    // A duration beyond any real recording would only make a ruler nobody can read.
    return static_cast<int>(std::min(std::ceil(editedDuration), 1e8));
}

std::vector<int> TimelineRuler::labelSeconds(int totalSeconds, const TimelineGeometry& geometry) {
    if (totalSeconds <= 0) return {0};
    std::vector<int> labels;
    double lastEnd = -std::numeric_limits<double>::infinity();
    // Example: at 10 points per second, 0 s takes a label; 5 s (x 50) is skipped because 50 < 0 +
    // 44 + 8; 10 s (x 100) takes one.
    for (int s = 0; s <= totalSeconds; s += labelStep) {
        const double x = geometry.x(s);
        if (x >= lastEnd + labelGap) {
            labels.push_back(s);
            lastEnd = x + estimatedLabelWidth;
        }
    }
    return labels;
}

QString TimelineRuler::label(int seconds) {
    // Example: 3725 s gives "62:05".
    return QString::asprintf("%02d:%02d", seconds / 60, seconds % 60);
}

}  // namespace brivel
