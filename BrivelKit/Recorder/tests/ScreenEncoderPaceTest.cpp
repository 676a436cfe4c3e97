#include "Recorder/ScreenEncoderPace.h"

#include "Platform/MediaChunkWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace brivel {
namespace {

// With room for 30 frames at 30 a second: behind from 8 waiting, near the end of the room from 23.
TEST(ScreenEncoderPace, TheNextChunksEncodeFasterOnlyAfterFramesWaitedTooLong) {
    struct Arrival { int waiting; bool turnedAway; };
    struct Case {
        const char* name;
        std::vector<std::vector<Arrival>> chunks;  // the frames before each switch
        std::vector<int> steps;                    // the speed step of each next chunk
    };
    const Case cases[] = {
        {"a few waiting frames change nothing", {{{3, false}, {7, false}}, {{0, false}}}, {0, 0}},
        {"behind: one step a chunk, never past the fastest",
         {{{8, false}}, {{0, false}}, {{12, false}}, {{9, false}}},
         {1, 1, 2, VideoChunkFormat::maxSpeedStep}},
        {"near the end of the room: the fastest at once", {{{23, false}}}, {VideoChunkFormat::maxSpeedStep}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenEncoderPace pace(30, 30, "brivel.pace.test");
        std::vector<int> steps;
        for (const auto& arrivals : c.chunks) {
            for (const Arrival& a : arrivals) pace.frameArrived(a.waiting, a.turnedAway);
            steps.push_back(pace.nextChunkSpeedStep());
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(pace.speedStep(), c.steps.back());
    }
}

}  // namespace
}  // namespace brivel
