/*
 * Builds segments with the speed clamped on the way in, derives the played length from the clamped
 * speed, and maps segments to and from JSON objects.
 */
#include "EditSegment.h"

#include <cmath>

namespace brivel {

EditSegment::EditSegment(std::string id, double start, double end, double speed, bool muted)
    : id(std::move(id)), start(start), end(end), speed(clampedSpeed(speed)), muted(muted) {}

double EditSegment::clampedSpeed(double speed) {
    if (!std::isfinite(speed)) return 1;
    // 0.25 and anything below it become 0.25, so a zero or negative speed never divides; 4 is
    // kept, and 4.5 becomes 4.
    if (speed <= 0.25) return 0.25;
    if (speed > 4) return 4;
    return speed;
}

// A 10 s segment at speed 2 plays for 5 s; a NaN speed counts as 1.
double EditSegment::editedDuration() const { return (end - start) / clampedSpeed(speed); }

EditSegment EditSegment::fromJson(const Json& j) {
    json::expectObject(j, "EditSegment");
    return EditSegment(json::required<std::string>(j, "id"), json::required<double>(j, "start"),
                       json::required<double>(j, "end"), json::optionalOr<double>(j, "speed", 1.0),
                       json::optionalOr<bool>(j, "muted", false));
}

Json EditSegment::toJson() const {
    Json j = Json::object();
    json::put(j, "id", id);
    json::put(j, "start", start);
    json::put(j, "end", end);
    json::put(j, "speed", speed);
    json::put(j, "muted", muted);
    return j;
}

}  // namespace brivel
