// The session handle's power assertion: the machine stays awake while a take records.
#include "SessionHandleLive.h"

#include "PowerAssertionLive.h"

#include "Foundation/FileLog.h"

namespace brivel {

namespace {

constexpr const char* powerReason = "Brivel recording in progress";

}  // namespace

void SessionHandleLive::acquirePowerAssertion() {
    if (powerAssertion->isHeld()) return;
    powerAssertion->acquire(powerReason);
    FileLog::log("SessionHandleLive.acquirePowerAssertion: acquired");
}

void SessionHandleLive::releasePowerAssertion() {
    if (!powerAssertion->isHeld()) return;
    powerAssertion->release();
    FileLog::log("SessionHandleLive.releasePowerAssertion: released");
}

}  // namespace brivel
