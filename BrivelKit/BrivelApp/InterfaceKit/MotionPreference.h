#pragma once
// The desktop's "reduce motion" accessibility setting.

namespace brivel {

class MotionPreference {
public:
    virtual ~MotionPreference() = default;
    // True when the user asked the desktop for fewer animations. Main thread; may block briefly.
    virtual bool reduceMotion() const = 0;
};

// Reads the setting through the desktop portal's settings interface on the session bus
// ("org.gnome.desktop.interface" "enable-animations" false means reduce motion). Without a portal,
// or when it does not answer within 250 ms, animations stay on.
class MotionPreferenceLive : public MotionPreference {
public:
    bool reduceMotion() const override;
};

}  // namespace brivel
