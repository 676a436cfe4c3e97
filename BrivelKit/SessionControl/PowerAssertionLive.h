#pragma once
// The D-Bus services that hold off idling: the session's screen saver
// (org.freedesktop.ScreenSaver.Inhibit, a cookie) and logind on the system bus
// (Inhibit "sleep:idle", a descriptor held open). A missing bus or service is
// logged and skipped; the assertion counts as held once acquire() ran.

#include "PowerAssertion.h"

#include <optional>

namespace brivel {

class PowerAssertionLive final : public PowerAssertion {
public:
    PowerAssertionLive() = default;
    ~PowerAssertionLive() override;

    void acquire(const std::string& reason) override;
    void release() override;
    bool isHeld() const override { return held; }

private:
    bool held = false;
    std::optional<unsigned> screenSaverCookie;
    int logindDescriptor = -1;
};

}  // namespace brivel
