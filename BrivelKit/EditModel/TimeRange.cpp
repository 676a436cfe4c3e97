/*
 * Converts a TimeRange to and from a JSON object with start and end keys, taking the values
 * unordered and unclamped.
 */
#include "TimeRange.h"

namespace brivel {

TimeRange TimeRange::fromJson(const Json& j) {
    json::expectObject(j, "TimeRange");
    return TimeRange{json::required<double>(j, "start"), json::required<double>(j, "end")};
}

Json TimeRange::toJson() const {
    Json j = Json::object();
    json::put(j, "start", start);
    json::put(j, "end", end);
    return j;
}

}  // namespace brivel
