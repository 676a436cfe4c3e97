#pragma once
// ISO 8601 time stamps as the documents store them: UTC, whole seconds, "Z"
// ("2026-03-01T09:30:00Z").

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace brivel {

using SystemTime = std::chrono::system_clock::time_point;

struct IsoDate {
    // Fractions of a second are dropped (towards the past).
    static std::string format(SystemTime time);
    // Accepts "YYYY-MM-DDTHH:MM:SSZ", optionally with fractional seconds or a "+HH:MM" offset.
    static std::optional<SystemTime> parse(std::string_view text);
};

// Wall-clock time, injected so that tests choose "now".
class Clock {
public:
    virtual ~Clock() = default;
    virtual SystemTime now() const = 0;
};

class ClockLive final : public Clock {
public:
    SystemTime now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace brivel
