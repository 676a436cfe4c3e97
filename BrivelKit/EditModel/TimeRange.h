#pragma once
// A span of seconds. Ends are neither ordered nor clamped; each user says
// whether `end` belongs to the span.

#include "Foundation/Json.h"

namespace brivel {

struct TimeRange {
    double start = 0;
    double end = 0;

    bool operator==(const TimeRange&) const = default;

    static TimeRange fromJson(const Json& j);
    Json toJson() const;
};

}  // namespace brivel
