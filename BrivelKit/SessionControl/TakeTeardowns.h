#pragma once
// The cancelled takes still letting go of their devices. A cancel may end after
// its caller has moved on (the probe recording reports before its take is torn
// down), but the devices are the process's: the camera hub above all, whose
// frame slots and graph a take's camera empties and stops as it goes. So a new
// take, and the launcher's camera preview, wait for every teardown under way
// before they take the devices.
//
// Any thread. A teardown is under way while its token is held.

#include <chrono>
#include <memory>

namespace brivel {

class TakeTeardowns {
public:
    // Marks a teardown under way for `owner` (the take's handle) until the token is let go of.
    static std::shared_ptr<void> begin(const void* owner);
    // Waits until no teardown of any other owner is under way, at most `limit`; false when
    // the limit passed first. `owner` may be null (nothing is excluded).
    static bool waitForOthers(const void* owner, std::chrono::milliseconds limit);

    // Longer than a cancel lasts: each track's end is bounded, and they end side by side.
    static constexpr std::chrono::milliseconds waitLimit{10000};
};

}  // namespace brivel
