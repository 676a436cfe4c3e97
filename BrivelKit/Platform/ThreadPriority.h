#pragma once
// Scheduling priority of the calling thread, and of threads by name.

#include <string_view>

namespace brivel {

// Asks the scheduler to favour the calling thread over ordinary work: its nice
// value becomes `niceValue` (below 0 is more favoured), for this thread only.
// Favouring needs the right to do so (CAP_SYS_NICE, or an RLIMIT_NICE that
// reaches that far); without it the thread keeps its priority and false comes
// back.
bool favourCurrentThread(int niceValue);

// The nice value of the calling thread.
int currentThreadNiceValue();

// The nice value of work nobody waits on at the moment (a transcription, the
// one-file microphone, filmstrips): it gives way to the picture, the sound and
// the interface.
inline constexpr int backgroundNiceValue = 10;

// Lets the calling thread give way to work someone waits on: its nice value
// becomes `niceValue`, for this thread and the threads it starts from here on.
// Always allowed (raising a nice value needs no right). For a thread of the
// work's own: the thread keeps the value.
void giveWayOnCurrentThread(int niceValue = backgroundNiceValue);

// How a thread that must keep time came to be favoured.
enum class TimelyThreadPriority {
    ordinary,  // no right to more: it runs as it was
    favoured,  // its nice value was lowered
    realTime,  // round-robin real-time, above every ordinary thread
};

// For a thread that wakes on a clock, does a little and sleeps again, and whose
// late wake-ups are lost work (screen grabs): the lowest real-time round-robin
// priority where the system allows it (CAP_SYS_NICE or RLIMIT_RTPRIO), which
// puts it ahead of every ordinary thread of every program, else `niceValue`.
// Threads it starts later run as ordinary threads. The kernel's real-time
// throttling keeps a runaway real-time thread from taking a whole core.
TimelyThreadPriority favourTimelyThread(int niceValue);

// Whether the calling thread runs under a real-time policy.
bool currentThreadIsRealTime();

// Gives every thread of this process named `name` the nice value `niceValue`.
// A thread starts with its creator's name, so the threads that a library
// starts (an encoder's slice threads) carry the name of the thread that opened
// it. Raising a nice value is always allowed; lowering it needs the right to
// favour (see favourCurrentThread). Returns how many threads took the value.
int setNiceValueOfThreadsNamed(std::string_view name, int niceValue);

// Whether a thread of this process that gave way with the nice value `from`
// may later be favoured again up to `to` (below `from`): tried on a throwaway
// thread, so that no thread of the caller's is left where it cannot come back
// from. Giving way is always allowed; coming back needs the right to favour.
bool niceValueCanComeBack(int from, int to);

}  // namespace brivel
