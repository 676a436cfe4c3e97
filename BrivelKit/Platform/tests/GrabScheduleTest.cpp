#include "Platform/GrabSchedule.h"

#include <gtest/gtest.h>

#include <vector>

namespace brivel {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

TEST(GrabSchedule, LateTicksFollowAtOnceInOrderUntilTheyAreTooFarBehind) {
    const nanoseconds period = 33'333'333ns, catchUp = 500ms;
    const nanoseconds due = 10s;
    struct Case { const char* name; nanoseconds servedAt; nanoseconds next; };
    const Case cases[] = {
        {"on time", due, due + period},
        {"early wake-up", due - 1ms, due + period},
        {"late within its period", due + 20ms, due + period},
        {"late by several periods: the next is due already", due + 5 * period + 1ms, due + period},
        {"exactly the catch-up behind", due + period + catchUp, due + period},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextGrabTick(due, c.servedAt, period, catchUp), c.next);
    }
    // Two seconds late: the ticks more than the catch-up behind are given up, the next is the first within it.
    const nanoseconds now = due + 2s;
    const nanoseconds next = nextGrabTick(due, now, period, catchUp);
    EXPECT_GE(next, now - catchUp);
    EXPECT_LT(next - period, now - catchUp);
    EXPECT_EQ((next - due) % period, 0ns);
}

// A grab thread's ticks over `length` at a 10 ms period when every grab takes
// 1 ms except one, at 100 ms, that takes `stall`: the times of the ticks served.
std::vector<nanoseconds> servedTicks(nanoseconds stall, nanoseconds length) {
    const nanoseconds period = 10ms, catchUp = 500ms;
    std::vector<nanoseconds> served;
    nanoseconds due = period, now = 0ms;
    while (due < length) {
        now = std::max(now, due);  // sleeps until the tick is due
        served.push_back(due);
        now += due == 100ms ? stall : 1ms;
        due = nextGrabTick(due, now, period, catchUp);
    }
    return served;
}

TEST(GrabSchedule, AStallShorterThanTheCatchUpCostsNoTickAndALongerOneOnlyWhatLiesBeyondIt) {
    for (const nanoseconds stall : {nanoseconds(1ms), nanoseconds(200ms), nanoseconds(2s)}) {
        SCOPED_TRACE(std::to_string(stall.count() / 1'000'000) + " ms stall");
        const std::vector<nanoseconds> served = servedTicks(stall, 5s);
        for (std::size_t i = 1; i < served.size(); ++i) {
            ASSERT_GT(served[i], served[i - 1]);
            ASSERT_EQ(served[i].count() % nanoseconds(10ms).count(), 0) << "ticks drifted off their times";
        }
        // 499 ticks fall due in the 5 s. The 2 s stall ends at 2.1 s and gives up
        // the 149 ticks due from 110 ms to 1590 ms, more than 0.5 s behind by then.
        EXPECT_EQ(served.size(), stall < 500ms ? 499u : 350u);
    }
}

}  // namespace
}  // namespace brivel
