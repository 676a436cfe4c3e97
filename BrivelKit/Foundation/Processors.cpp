/*
 * Counts the processors the calling thread may run on, falling back to the machine's count.
 */
#include "Processors.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace brivel {

int usableProcessors() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
    // hardware_concurrency() may report 0 when unknown; max() keeps the result at least 1.
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace brivel
