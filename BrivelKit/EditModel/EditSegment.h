#pragma once
// One kept piece of the recording, in source-time seconds, played at its own speed.

#include "Foundation/Json.h"

#include <string>

namespace brivel {

struct EditSegment {
    std::string id;
    double start = 0;
    double end = 0;
    double speed = 1;  // kept clamped by the constructor and the decoder; every time computation clamps again
    bool muted = false;

    EditSegment() = default;
    EditSegment(std::string id, double start, double end, double speed, bool muted);

    // The speed rule of the whole edit model: a non-finite speed counts as 1,
    // any other is limited to 0.25 ... 4.
    static double clampedSpeed(double speed);

    // (end - start) / clampedSpeed(speed); negative when end < start.
    double editedDuration() const;

    bool operator==(const EditSegment&) const = default;

    static EditSegment fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace brivel
