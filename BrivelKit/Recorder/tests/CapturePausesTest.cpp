/*
 * Checks how CapturePauses turns pause and resume calls into a verdict for each sample. A capture
 * time inside a pause gets no offset. Any other capture time gets the total length of the pauses
 * that ended before it.
 */
#include "Recorder/CapturePauses.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

using namespace std::chrono_literals;

TEST(CapturePauses, ASampleIsJudgedByItsCaptureTimeAgainstThePauseAndResumeCalls) {
    // Paused from 10 s to 12 s, and again from 20 s on.
    CapturePauses pauses;
    pauses.pause(10s);
    pauses.pause(11s);  // a second pause changes nothing
    pauses.resume(12s);
    pauses.resume(13s);  // nor does a resume without a pause
    pauses.pause(20s);
    EXPECT_TRUE(pauses.isPaused());
    // An empty offset means the sample is left out. Otherwise it is the paused time to subtract, 2
    // s here for the 10 to 12 s pause.
    struct Case { const char* name; Nanoseconds captured; std::optional<Nanoseconds> offset; };
    const Case cases[] = {
        {"before any pause", 9s, 0s},
        {"just before the pause, however late it arrives", 10s - 1ns, 0s},
        {"at the pause", 10s, std::nullopt},
        {"during the ended pause, arriving after its resume", 11s, std::nullopt},
        {"at the resume", 12s, 2s},
        {"between the pauses", 15s, 2s},
        {"just before the open pause", 20s - 1ns, 2s},
        {"during the open pause", 25s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pauses.offsetAt(c.captured), c.offset);
    }
    pauses.resume(26s);
    EXPECT_FALSE(pauses.isPaused());
    EXPECT_EQ(pauses.offsetAt(25s), std::nullopt) << "still left out once the pause has ended";
    // The pauses from 10 to 12 s and from 20 to 26 s both end before 30 s, so the offset is 2 + 6
    // = 8 s.
    EXPECT_EQ(pauses.offsetAt(30s), 8s) << "both pauses lie behind it";
}

TEST(CapturePauses, AResumeStampedBeforeItsPauseEndsItWhereItBegan) {
    CapturePauses pauses;
    pauses.pause(10s);
    // A resume stamped at 9 s ends the pause at 10 s with zero length, so neither 9 s nor 10 s is
    // left out.
    pauses.resume(9s);
    EXPECT_FALSE(pauses.isPaused());
    EXPECT_EQ(pauses.offsetAt(10s), 0s);
    EXPECT_EQ(pauses.offsetAt(9s), 0s);
}

}  // namespace
}  // namespace brivel
