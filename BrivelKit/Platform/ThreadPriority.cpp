#include "ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace brivel {

bool favourCurrentThread(int niceValue) {
    // On Linux a nice value belongs to the thread whose id is given.
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), niceValue) == 0;
}

int currentThreadNiceValue() {
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()));
}

}  // namespace brivel
