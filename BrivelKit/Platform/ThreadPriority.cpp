#include "ThreadPriority.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace brivel {

bool favourCurrentThread(int niceValue) {
    // On Linux a nice value belongs to the thread whose id is given.
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), niceValue) == 0;
}

void giveWayOnCurrentThread(int niceValue) {
    favourCurrentThread(niceValue);  // raising a nice value is always allowed
}

int currentThreadNiceValue() {
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

TimelyThreadPriority favourTimelyThread(int niceValue) {
    // On Linux sched_setscheduler with a thread id changes that thread alone.
    // Resetting on fork keeps threads started from here (by a callback that
    // runs on this thread) from inheriting the policy.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_RR);
    if (::sched_setscheduler(::gettid(), SCHED_RR | SCHED_RESET_ON_FORK, &param) == 0) return TimelyThreadPriority::realTime;
    return favourCurrentThread(niceValue) ? TimelyThreadPriority::favoured : TimelyThreadPriority::ordinary;
}

bool currentThreadIsRealTime() {
    const int policy = ::sched_getscheduler(::gettid()) & ~SCHED_RESET_ON_FORK;
    return policy == SCHED_RR || policy == SCHED_FIFO;
}

int setNiceValueOfThreadsNamed(std::string_view name, int niceValue) {
    int changed = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream file(task.path() / "comm");
        std::string comm;
        if (!std::getline(file, comm) || comm != name) continue;
        const auto tid = static_cast<id_t>(std::stol(task.path().filename().string()));
        if (::setpriority(PRIO_PROCESS, tid, niceValue) == 0) ++changed;
    }
    return changed;
}

bool niceValueCanComeBack(int from, int to) {
    bool back = false;
    std::thread([&] { back = favourCurrentThread(from) && favourCurrentThread(to); }).join();
    return back;
}

}  // namespace brivel
