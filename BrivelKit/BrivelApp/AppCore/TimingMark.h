#pragma once
// A log line that marks a moment a user waits for (the window's first content, the editor's
// first picture), with the monotonic clock's reading, so that the time from a user's action to
// it can be measured from outside the process. Any thread.

#include <string>

namespace brivel::TimingMark {

// Logs `what` followed by " at monotonic " and the clock's reading in whole milliseconds.
void log(const std::string& what);

}  // namespace brivel::TimingMark
