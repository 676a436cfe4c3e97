#include "Platform/GrabSchedule.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

using namespace std::chrono_literals;

TEST(GrabSchedule, LateTicksKeepTheScheduleAndOnlyWhollyMissedPeriodsAreGivenUp) {
    const std::chrono::nanoseconds period = 33'333'333ns;
    const std::chrono::nanoseconds due = 1s;
    struct Case { const char* name; std::chrono::nanoseconds servedAt; std::chrono::nanoseconds next; };
    const Case cases[] = {
        {"on time", due, due + period},
        {"early wake-up", due - 1ms, due + period},
        {"late within its period: the next keeps its time", due + 20ms, due + period},
        {"late into the next period: that tick is served now", due + period + 5ms, due + 2 * period},
        {"exactly one period late", due + period, due + 2 * period},
        {"three periods late: two are given up", due + 3 * period + 1ms, due + 4 * period},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nextGrabTick(due, c.servedAt, period), c.next);
    }
}

TEST(GrabSchedule, GrabsSlowerThanThePeriodFollowEachOtherWithoutAWaitAndStayOnTheirTicks) {
    // Each grab takes 1.5 periods: the thread grabs again as soon as one ends
    // (one picture every 15 ms, not every 2 or 3 periods), each serving a tick
    // whose period has not yet gone by.
    const std::chrono::nanoseconds period = 10ms, grabTakes = 15ms;
    std::chrono::nanoseconds due = 0ms, now = 0ms;
    int served = 0;
    while (now < 1s) {
        if (served > 0) {
            EXPECT_LE(due, now) << "waited while late";
        }
        now = std::max(now, due);
        ++served;
        const std::chrono::nanoseconds next = nextGrabTick(due, now, period);
        // The tick served is the one whose period holds the grab.
        EXPECT_LE(next - period, now);
        EXPECT_GT(next, now);
        EXPECT_EQ(next.count() % period.count(), 0) << "ticks drifted off their times";
        now += grabTakes;
        due = next;
    }
    EXPECT_EQ(served, 67);
}

}  // namespace
}  // namespace brivel
