#pragma once
// The desktop's "reduce motion" accessibility setting.

#include <functional>

namespace brivel {

class MotionPreference {
public:
    virtual ~MotionPreference() = default;
    // Asks whether the user asked the desktop for fewer animations. `answer` runs later on the
    // calling thread's event loop, never inside the call, and not at all when the desktop does not
    // say. Never waits.
    virtual void read(std::function<void(bool reduceMotion)> answer) const = 0;
};

// Reads the setting through the desktop portal's settings interface on the session bus
// ("org.gnome.desktop.interface" "enable-animations" false means reduce motion). Without a portal,
// or when it does not answer within 250 ms, there is no answer and animations stay on.
class MotionPreferenceLive : public MotionPreference {
public:
    void read(std::function<void(bool reduceMotion)> answer) const override;
};

}  // namespace brivel
