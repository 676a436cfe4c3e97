#include "CursorTimeline.h"

#include <algorithm>
#include <cmath>

namespace brivel {

CursorTimeline::CursorTimeline(std::vector<CursorEvent> events) : eventList(std::move(events)) {
    std::erase_if(eventList, [](const CursorEvent& e) { return !std::isfinite(e.t); });
    std::stable_sort(eventList.begin(), eventList.end(),
                     [](const CursorEvent& a, const CursorEvent& b) { return a.t < b.t; });
}

std::size_t CursorTimeline::lowerBound(double time) const {
    const auto it = std::lower_bound(eventList.begin(), eventList.end(), time,
                                     [](const CursorEvent& e, double t) { return e.t < t; });
    return static_cast<std::size_t>(it - eventList.begin());
}

std::optional<Point> CursorTimeline::position(double time) const {
    if (!std::isfinite(time)) return std::nullopt;
    const std::size_t lo = lowerBound(time);

    const CursorEvent* prev = nullptr;  // last positioned event strictly before `time`
    for (std::size_t i = lo; i-- > 0;) {
        if (eventList[i].type != CursorEventType::key) {
            prev = &eventList[i];
            break;
        }
    }
    const CursorEvent* next = nullptr;  // first positioned event at or after `time`
    for (std::size_t i = lo; i < eventList.size(); ++i) {
        if (eventList[i].type != CursorEventType::key) {
            next = &eventList[i];
            break;
        }
    }

    if (!prev && !next) return std::nullopt;
    if (!prev) return Point{next->x, next->y};
    if (!next) return Point{prev->x, prev->y};
    if (!(prev->t < next->t)) return Point{next->x, next->y};
    const double f = (time - prev->t) / (next->t - prev->t);
    return Point{prev->x + (next->x - prev->x) * f, prev->y + (next->y - prev->y) * f};
}

std::vector<CursorEvent> CursorTimeline::clicks(const TimeRange& range) const {
    if (!std::isfinite(range.start) || !std::isfinite(range.end) || range.start > range.end) return {};
    std::vector<CursorEvent> out;
    for (std::size_t i = lowerBound(range.start); i < eventList.size() && eventList[i].t <= range.end; ++i)
        if (eventList[i].type == CursorEventType::down) out.push_back(eventList[i]);
    return out;
}

std::vector<CursorClickHighlightInstance> CursorTimeline::clickHighlights(double time, double size) const {
    if (!std::isfinite(time)) return {};
    std::vector<CursorClickHighlightInstance> out;
    for (const CursorEvent& click : clicks(TimeRange{time - CursorClickHighlight::duration, time})) {
        // state() repeats the 0 ... duration test against rounding at the range's edge.
        if (const auto state = CursorClickHighlight::state(time - click.t, size))
            out.push_back(CursorClickHighlightInstance{click.x, click.y, state->radius, state->alpha});
    }
    return out;
}

bool CursorTimeline::hasRecordedClicks() const {
    return std::any_of(eventList.begin(), eventList.end(),
                       [](const CursorEvent& e) { return e.type == CursorEventType::down; });
}

CursorTimeline CursorTimeline::fromJson(const Json& j) {
    json::expectObject(j, "CursorTimeline");
    return CursorTimeline(json::required<std::vector<CursorEvent>>(j, "events"));
}

Json CursorTimeline::toJson() const {
    Json j = Json::object();
    json::put(j, "events", eventList);
    return j;
}

}  // namespace brivel
