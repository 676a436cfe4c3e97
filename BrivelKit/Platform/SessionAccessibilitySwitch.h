#pragma once
// The session-wide "org.a11y.Status.IsEnabled" of the accessibility bus, which applications read to
// learn whether assistive technology is on. Turned on only when it is off, and then given back
// off: at restore(), and when the process exits while it is still on. Any thread; each question
// goes over a private connection of its own, so it waits for no other traffic.

#include <mutex>
#include <optional>

namespace brivel {

class SessionAccessibilitySwitch {
public:
    static SessionAccessibilitySwitch& instance();

    void turnOn();
    void restore();

private:
    // Writes the property when `value` is set, else reads it; the value read or written, none on failure.
    static std::optional<bool> property(std::optional<bool> value);

    std::mutex lock;  // guards the fields below and orders the questions
    bool turnedOn = false;  // this process turned the switch on and has not given it back
    bool exitHook = false;
};

}  // namespace brivel
