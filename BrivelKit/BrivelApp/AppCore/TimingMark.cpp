/*
 * Logs a named moment together with the monotonic clock's reading in whole milliseconds.
 */
#include "TimingMark.h"

#include "StallMeter.h"

#include "Foundation/FileLog.h"

namespace brivel::TimingMark {

void log(const std::string& what) {
    FileLog::log(what + " at monotonic " + std::to_string(steadyNs() / 1'000'000) + " ms");
}

}  // namespace brivel::TimingMark
