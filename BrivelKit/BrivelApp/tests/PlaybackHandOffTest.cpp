// What the GUI thread hands off instead of waiting for: a null sound output whose stop
// neither waits for its thread nor lets a pull through afterwards.
#include "BrivelApp/Editor/AudioOutputNull.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace brivel {
namespace {

TEST(PlaybackHandOff, ANullOutputStopsAtOnceAndPullsNothingAfterwards) {
    std::vector<double> stopMs;
    for (int round = 0; round < 21; ++round) {
        AudioOutputNull output;
        std::atomic<bool> stopped = false;
        std::atomic<int> pullsAfterStop = 0;
        std::atomic<int> pulls = 0;
        output.start([&](float*, std::size_t frames) {
            if (stopped) ++pullsAfterStop;
            ++pulls;
            return frames;
        });
        while (pulls < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto before = std::chrono::steady_clock::now();
        output.stop();
        stopped = true;
        stopMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before).count());
        const double heard = output.playedSeconds();
        EXPECT_GE(heard, 0.01);
        // Room for two more pulls at the output's 10 ms pace, which must not come: nothing to wait for.
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
        EXPECT_EQ(pullsAfterStop, 0);
        EXPECT_LE(output.playedSeconds(), heard + 0.0101);  // the clock stops with the sound
    }
    // Waiting out the 10 ms pace would put the typical stop at about 5 ms.
    std::sort(stopMs.begin(), stopMs.end());
    EXPECT_LT(stopMs[stopMs.size() / 2], 1.0);
}

TEST(PlaybackHandOff, ANullOutputsStopWaitsNotEvenForAPullUnderWay) {
    // Stands for the output's thread held up in a pull (waiting its turn for a CPU on a busy
    // machine): the caller's stop() must not wait for it.
    AudioOutputNull output;
    std::promise<void> entered;
    std::promise<void> released;
    std::shared_future<void> release = released.get_future().share();
    std::atomic<int> pulls = 0;
    output.start([&](float*, std::size_t frames) {
        if (++pulls == 3) {
            entered.set_value();
            release.wait();
        }
        return frames;
    });
    entered.get_future().wait();
    const double heard = output.playedSeconds();
    auto stopping = std::async(std::launch::async, [&] { output.stop(); });
    const bool returned = stopping.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    released.set_value();
    EXPECT_TRUE(returned) << "stop() waited for the pull under way";
    stopping.wait();
    // Room for pulls at the output's 10 ms pace, which must not come: nothing to wait for.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(pulls, 3);  // none began after the stop
    EXPECT_LE(output.playedSeconds(), heard + 0.0101) << "the pull cut short by the stop was heard";
}

TEST(PlaybackHandOff, ANullOutputGoneWhilePlayingHasLetGoOfItsSound) {
    for (int round = 0; round < 20; ++round) {
        // Stands for the sound renderer the player's pull holds.
        auto sound = std::make_shared<std::atomic<int>>(0);
        const std::weak_ptr<std::atomic<int>> held = sound;
        {
            AudioOutputNull output;
            output.start([sound = std::move(sound)](float*, std::size_t frames) {
                ++*sound;
                return frames;
            });
            while (held.lock()->load() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (round % 2) output.stop();  // stopped first, or only destroyed
        }
        EXPECT_TRUE(held.expired()) << "round " << round << ": the output's thread outlived it";
    }
}

}  // namespace
}  // namespace brivel
