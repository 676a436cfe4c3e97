#include "CutMarkerPlan.h"

#include "Foundation/NumberFormat.h"

#include <algorithm>

namespace brivel {

namespace {
constexpr double visibleGap = 0.001;

// The recording the edit plays, as disjoint source intervals in recording order.
std::vector<std::pair<double, double>> playedIntervals(const std::vector<EditSegment>& segments) {
    std::vector<std::pair<double, double>> spans;
    for (const EditSegment& s : segments)
        if (s.start < s.end) spans.emplace_back(s.start, s.end);
    std::sort(spans.begin(), spans.end());
    std::vector<std::pair<double, double>> merged;
    for (const auto& span : spans) {
        if (!merged.empty() && span.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, span.second);
        else
            merged.push_back(span);
    }
    return merged;
}

// Whether the edit plays anything of the recording between `from` and `to`.
bool playsWithin(const std::vector<std::pair<double, double>>& played, double from, double to) {
    // The first interval that ends after `from` is the only one that may begin before `to`.
    auto it = std::upper_bound(played.begin(), played.end(), from + visibleGap,
                               [](double t, const std::pair<double, double>& span) { return t < span.second; });
    return it != played.end() && it->first < to - visibleGap;
}

}  // namespace

std::vector<CutMarker> CutMarkerPlan::markers(const std::vector<EditSegment>& segments, double sourceDuration) {
    std::vector<CutMarker> result;
    if (segments.empty()) return result;
    const std::vector<std::pair<double, double>> played = playedIntervals(segments);
    // A skip over recording that plays nowhere is a cut. A skip to a part played out of
    // recording order (a replaced or appended take between earlier parts) is none: what
    // it passes over plays elsewhere.
    const auto cut = [&](double editedTime, double from, double to) {
        if (to - from > visibleGap && !playsWithin(played, from, to)) result.push_back({editedTime, to - from});
    };
    cut(0, 0, segments.front().start);
    double edited = 0;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        edited += segments[i].editedDuration();
        if (i + 1 == segments.size()) break;
        cut(edited, segments[i].end, segments[i + 1].start);
    }
    cut(edited, segments.back().end, sourceDuration);
    return result;
}

std::string CutMarkerPlan::label(double removedSeconds, Language language) {
    std::string number = NumberFormat::fixed(removedSeconds, 1);
    if (language == Language::english) return "\u2212" + number + "s";
    std::replace(number.begin(), number.end(), '.', ',');
    return "\u2212" + number + "\u0441";
}

}  // namespace brivel
