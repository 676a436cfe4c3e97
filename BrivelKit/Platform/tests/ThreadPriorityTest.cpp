#include "Platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include <thread>

namespace brivel {
namespace {

TEST(ThreadPriority, FavouringChangesTheCallingThreadAlone) {
    const int before = currentThreadNiceValue();
    bool favoured = false;
    int inside = 0;
    std::thread([&] {
        favoured = favourCurrentThread(before - 5);
        inside = currentThreadNiceValue();
    }).join();
    EXPECT_EQ(currentThreadNiceValue(), before) << "the rest of the process keeps its priority";
    // Without the right to favour a thread, the call says so and changes nothing.
    EXPECT_EQ(inside, favoured ? before - 5 : before);
}

}  // namespace
}  // namespace brivel
