// Capture times from timing snapshots, on simulated sources whose true capture
// times are known.

#include "Platform/AudioCaptureClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace brivel {
namespace {

constexpr Nanoseconds ms = std::chrono::milliseconds(1);

double millis(Nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A source whose frame f is captured at origin + f / (48000 * speed) seconds,
// asked for a snapshot every 10 to 30 ms; each answer reaches us 0 to 0.2 ms
// after the server took it.
struct SimulatedSource {
    Nanoseconds origin = 5'000 * ms;
    double speed = 1.0;                 // the device's frames per nominal frame
    Nanoseconds burst{0};               // 0: the latency says exactly where capture is; else frames come in bursts
    std::minstd_rand random{7};

    double framesAt(Nanoseconds t) const { return secondsOf(t - origin) * 48000.0 * speed; }
    Nanoseconds truth(std::int64_t frame) const {
        return origin + Nanoseconds(std::llround(double(frame) / (48000.0 * speed) * 1e9));
    }

    AudioCaptureClock::Snapshot snapshotAt(Nanoseconds t) {
        AudioCaptureClock::Snapshot s;
        s.instant = t + Nanoseconds(random() % 200'000);
        if (burst == Nanoseconds(0)) {
            s.writtenFrames = std::int64_t(framesAt(t)) - 480;
            s.latency = Nanoseconds(std::llround(480 / (48000.0 * speed) * 1e9));
        } else {
            // A filter source over a monitor: the frames of the last whole burst, no latency.
            const Nanoseconds lastBurst = origin + (t - origin) / burst * burst;
            s.writtenFrames = std::int64_t(framesAt(lastBurst));
        }
        return s;
    }
    Nanoseconds nextInstant(Nanoseconds t) { return t + 10 * ms + Nanoseconds(random() % 20'000'000); }
};

TEST(AudioCaptureClock, TakesTheLowerEdgeOfSnapshotsThatAreLateByTheTimeSinceTheLastBurst) {
    // With bursts, each snapshot alone is 0 to 10 ms late (5 ms in the middle); the clock must not be.
    for (Nanoseconds burst : {Nanoseconds(0), 10 * ms}) {
        SCOPED_TRACE(burst.count());
        SimulatedSource source;
        source.burst = burst;
        AudioCaptureClock clock;
        Nanoseconds t = source.origin + 50 * ms;
        std::vector<double> errors;
        for (int i = 0; i < 3000; ++i, t = source.nextInstant(t)) {
            clock.add(source.snapshotAt(t));
            if (!clock.settled()) continue;
            const auto frame = std::int64_t(source.framesAt(t));
            errors.push_back(millis(clock.captureTime(frame) - source.truth(frame)));
        }
        ASSERT_FALSE(errors.empty());
        std::sort(errors.begin(), errors.end());
        EXPECT_GT(errors.front(), -0.3);
        EXPECT_LT(errors[errors.size() / 2], burst == Nanoseconds(0) ? 0.2 : 1.0);
        EXPECT_LT(errors.back(), burst == Nanoseconds(0) ? 0.3 : 2.5);
    }
}

TEST(AudioCaptureClock, FollowsADeviceClockThatRunsFastOrSlowForTenMinutes) {
    for (double ppm : {-263.0, 263.0}) {
        SCOPED_TRACE(ppm);
        SimulatedSource source;
        source.burst = 10 * ms;
        source.speed = 1.0 + ppm * 1e-6;
        AudioCaptureClock clock;
        Nanoseconds t = source.origin + 50 * ms;
        double worst = 0;
        while (t < source.origin + 600 * nanosecondsPerSecond) {
            clock.add(source.snapshotAt(t));
            if (clock.settled()) {
                const auto frame = std::int64_t(source.framesAt(t));
                worst = std::max(worst, std::fabs(millis(clock.captureTime(frame) - source.truth(frame))));
            }
            t = source.nextInstant(t);
        }
        EXPECT_LT(worst, 2.5);  // a sample counter would be 158 ms off by the end
    }
}

TEST(AudioCaptureClock, CountsNoSnapshotWhileTheSourceDeliversNothingNorOneStrayEarlyFigure) {
    SimulatedSource source;
    source.burst = 10 * ms;
    AudioCaptureClock clock;
    // Before the source delivers, a snapshot says frame 0 is being captured now:
    // earlier than it will be.
    Nanoseconds t = source.origin - 1'500 * ms;
    for (; t < source.origin; t = source.nextInstant(t)) clock.add({t, 0, Nanoseconds(0)});
    EXPECT_FALSE(clock.settled());

    for (int added = 0; added < 60; ++added, t = source.nextInstant(t)) {
        auto snapshot = source.snapshotAt(t);
        if (added == 30) snapshot.latency = 6 * ms;  // one figure 6 ms early
        clock.add(snapshot);
    }
    ASSERT_TRUE(clock.settled());
    EXPECT_NEAR(millis(clock.captureTime(0) - source.origin), 0.0, 1.0);

    // Suspended for 2 s: the position stands still, then the frames go on where
    // they stopped, captured 2 s later than a count would say.
    const auto held = source.snapshotAt(t).writtenFrames;
    const Nanoseconds resume = t + 2'000 * ms;
    for (; t < resume; t = source.nextInstant(t)) clock.add({t, held, Nanoseconds(0)});
    source.origin = resume - Nanoseconds(std::llround(double(held) / 48000 * 1e9));
    clock.add(source.snapshotAt(t = source.nextInstant(t)));
    EXPECT_FALSE(clock.settled()) << "one snapshot after the pause is not enough";
    for (int added = 0; added < 40; ++added, t = source.nextInstant(t)) clock.add(source.snapshotAt(t));
    ASSERT_TRUE(clock.settled());
    const auto frame = std::int64_t(source.framesAt(t));
    EXPECT_NEAR(millis(clock.captureTime(frame) - source.truth(frame)), 0.0, 2.5);
}

TEST(AudioCaptureClock, SnapshotOriginCountsWrittenFramesAndLatency) {
    // 96000 frames written, the captured one 5 ms beyond: frame 0 was captured 2.005 s before.
    EXPECT_EQ(AudioCaptureClock::originOf({10 * nanosecondsPerSecond, 96'000, 5 * ms}, 48000),
              10 * nanosecondsPerSecond - 2'005 * ms);
    // A monitor whose sink rendered 3 ms ahead: the captured frame lies behind the written ones.
    EXPECT_EQ(AudioCaptureClock::originOf({10 * nanosecondsPerSecond, 480, -3 * ms}, 48000),
              10 * nanosecondsPerSecond - 7 * ms);
}

}  // namespace
}  // namespace brivel
