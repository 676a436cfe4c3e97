// The session handle's power assertion: the machine stays awake while a take records.
#include "SessionHandleLive.h"

#include "PowerAssertionLive.h"

#include "Foundation/FileLog.h"

#include <QLoggingCategory>

namespace brivel {

Q_DECLARE_LOGGING_CATEGORY(sessionLog)

namespace {

constexpr const char* powerReason = "Brivel recording in progress";

}  // namespace

void SessionHandleLive::acquirePowerAssertion() {
    if (powerAssertion->isHeld()) return;
    powerAssertion->acquire(powerReason);
    qCInfo(sessionLog, "power assertion: acquired");
    FileLog::log("SessionHandleLive.acquirePowerAssertion: acquired");
}

void SessionHandleLive::releasePowerAssertion() {
    if (!powerAssertion->isHeld()) return;
    powerAssertion->release();
    qCInfo(sessionLog, "power assertion: released");
    FileLog::log("SessionHandleLive.releasePowerAssertion: released");
}

}  // namespace brivel
