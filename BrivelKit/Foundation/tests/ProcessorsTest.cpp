#include "Foundation/Processors.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>

namespace brivel {
namespace {

TEST(Processors, UsableProcessorsFollowTheThreadsAffinity) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(usableProcessors(), CPU_COUNT(&allowed));
    int count = 0;
    std::thread([&] {
        // Confined to the first processor it may use, as `taskset -c N` does.
        int first = 0;
        while (!CPU_ISSET(first, &allowed)) ++first;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        if (sched_setaffinity(0, sizeof one, &one) == 0) count = usableProcessors();
    }).join();
    EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace brivel
