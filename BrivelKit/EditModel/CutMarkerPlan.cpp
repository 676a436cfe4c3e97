#include "CutMarkerPlan.h"

#include "Foundation/NumberFormat.h"

#include <algorithm>

namespace brivel {

namespace {
constexpr double visibleGap = 0.001;
}  // namespace

std::vector<CutMarker> CutMarkerPlan::markers(const std::vector<EditSegment>& segments, double sourceDuration) {
    std::vector<CutMarker> result;
    if (segments.empty()) return result;
    if (segments.front().start > visibleGap) result.push_back({0, segments.front().start});
    double edited = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        edited += segments[i].editedDuration();
        if (i + 1 == segments.size()) break;
        const double gap = segments[i + 1].start - segments[i].end;
        if (gap > visibleGap) result.push_back({edited, gap});
    }
    const double tail = sourceDuration - segments.back().end;
    if (tail > visibleGap) result.push_back({edited, tail});
    return result;
}

std::string CutMarkerPlan::label(double removedSeconds, Language language) {
    std::string number = NumberFormat::fixed(removedSeconds, 1);
    if (language == Language::english) return "\u2212" + number + "s";
    std::replace(number.begin(), number.end(), '.', ',');
    return "\u2212" + number + "\u0441";
}

}  // namespace brivel
