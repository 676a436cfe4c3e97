#pragma once
// Scheduling priority of the calling thread.

namespace brivel {

// Asks the scheduler to favour the calling thread over ordinary work: its nice
// value becomes `niceValue` (below 0 is more favoured), for this thread only.
// Favouring needs the right to do so (CAP_SYS_NICE, or an RLIMIT_NICE that
// reaches that far); without it the thread keeps its priority and false comes
// back.
bool favourCurrentThread(int niceValue);

// The nice value of the calling thread.
int currentThreadNiceValue();

}  // namespace brivel
