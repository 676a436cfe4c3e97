/*
 * Checks RecordingOutcomeAggregator, which turns per-file stop results into a verdict and a
 * verdict into a user-facing warning. The cases show a default verdict when every file is clean or
 * there are none, partial when some file failed or warned, and totalFailure with a joined reason
 * when every file failed; warningMessage speaks only for partial verdicts.
 */
#include "Recorder/RecordingOutcomeAggregator.h"

#include <gtest/gtest.h>

namespace brivel {
namespace {

// Shorthands for the three outcome kinds used by the cases.
const TrackOutcome ok = TrackOutcome::successOutcome();
TrackOutcome failed(const char* why) { return TrackOutcome::failedOutcome(why); }
TrackOutcome warned(const char* why) { return TrackOutcome::partialOutcome(why); }

TEST(RecordingOutcomeAggregator, Verdicts) {
    using K = RecordingStopVerdict::Kind;
    struct Case { const char* name; std::vector<TrackStopResult> results; RecordingStopVerdict verdict; };
    // A verdict holds its kind, the files that failed or warned, the files recorded whole, and a
    // message that only a total failure fills; a default verdict means clean.
    const Case cases[] = {
        {"no tracks", {}, {}},
        {"all clean", {{"screen.mp4", ok}, {"mic.m4a", ok}}, {}},
        {"camera timed out",
         {{"screen.mp4", ok}, {"camera.mp4", failed("stop timeout")}, {"mic.m4a", ok}},
         {K::partial, {"camera.mp4"}, {"screen.mp4", "mic.m4a"}, ""}},
        {"a warning alone makes it partial",
         {{"screen.mp4", warned("lost 2 s")}, {"mic.m4a", ok}},
         {K::partial, {"screen.mp4"}, {"mic.m4a"}, ""}},
        {"warned and failed is still usable",
         {{"screen.mp4", warned("w")}, {"mic.m4a", failed("x")}},
         {K::partial, {"screen.mp4", "mic.m4a"}, {}, ""}},
        {"everything failed",
         {{"screen.mp4", failed("stop timeout")}, {"mic.m4a", failed("stop timeout")}},
         {K::totalFailure, {}, {}, "screen.mp4: stop timeout; mic.m4a: stop timeout"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordingOutcomeAggregator::verdict(c.results), c.verdict);
    }
}

TEST(RecordingOutcomeAggregator, WarningTexts) {
    const auto partial = [](std::vector<std::string> failedTracks, std::vector<std::string> succeeded) {
        return RecordingStopVerdict{RecordingStopVerdict::Kind::partial, std::move(failedTracks), std::move(succeeded), ""};
    };
    // Known files are named by label (screen.mp4 as Screen, camera.mp4 as Camera, mic.m4a as
    // Sound); the durations given here do not change the text.
    const FileDurations durations = {{"screen.mp4", 3.0}, {"camera.mp4", std::nullopt}};
    EXPECT_EQ(RecordingOutcomeAggregator::warningMessage(partial({"camera.mp4"}, {"screen.mp4", "mic.m4a"}), durations),
              "Camera: part of the recording was lost or not saved. Check the chunks before exporting. "
              "Screen was recorded whole. Sound was recorded whole.");
    // Failed files are described first and whole ones after, each in list order, and an unknown
    // name such as extra.mp4 appears as it stands.
    EXPECT_EQ(RecordingOutcomeAggregator::warningMessage(partial({"screen.mp4", "mic.m4a"}, {"extra.mp4"}), {}),
              "Screen: part of the recording was lost or not saved. Check the chunks before exporting. "
              "Sound: part of the recording was lost or not saved. Check the chunks before exporting. "
              "extra.mp4 was recorded whole.");
    EXPECT_EQ(RecordingOutcomeAggregator::warningMessage(partial({"other.mov"}, {"camera.mp4"}), {}),
              "other.mov: part of the recording was lost or not saved. Check the chunks before exporting. "
              "Camera was recorded whole.");
    // A clean or a totally failed verdict produces no warning.
    EXPECT_EQ(RecordingOutcomeAggregator::warningMessage({}, {}), std::nullopt);
    EXPECT_EQ(RecordingOutcomeAggregator::warningMessage({RecordingStopVerdict::Kind::totalFailure, {}, {}, "x"}, {}),
              std::nullopt);
}

}  // namespace
}  // namespace brivel
