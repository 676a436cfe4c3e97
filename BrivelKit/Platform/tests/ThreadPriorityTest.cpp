#include "Platform/ThreadPriority.h"

#include <gtest/gtest.h>

#include "Platform/ThreadName.h"

#include <condition_variable>
#include <mutex>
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
    // Whether a thread that gives way could come back is found out on another thread.
    EXPECT_EQ(niceValueCanComeBack(before + 3, before - 5), favoured);
    EXPECT_EQ(currentThreadNiceValue(), before);
}

TEST(ThreadPriority, ThreadsAreFoundByTheirName) {
    // Two threads under different names, both waiting; the one named is made
    // less favoured (always allowed), the other keeps its nice value.
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    int named = 0, other = 0, ready = 0;
    const auto run = [&](const char* label, int& nice) {
        return std::thread([&, label] {
            setCurrentThreadName(label);
            std::unique_lock lock(mutex);
            ++ready;
            changed.notify_all();
            changed.wait(lock, [&] { return done; });
            nice = currentThreadNiceValue();
        });
    };
    const int before = currentThreadNiceValue();
    // A process started at the least favoured value already (nice -n 19) has no step left.
    if (before + 3 > 19) GTEST_SKIP() << "started at nice " << before;
    std::thread a = run("prio.named", named), b = run("prio.other", other);
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return ready == 2; });
    }
    EXPECT_EQ(setNiceValueOfThreadsNamed("prio.named", before + 3), 1);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    changed.notify_all();
    a.join();
    b.join();
    EXPECT_EQ(named, before + 3);
    EXPECT_EQ(other, before);
    EXPECT_EQ(setNiceValueOfThreadsNamed("prio.nobody", 0), 0);
}

}  // namespace
}  // namespace brivel
