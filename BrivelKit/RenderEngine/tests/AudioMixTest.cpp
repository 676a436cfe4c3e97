#include "Foundation/NumberFormat.h"
#include "RenderEngine/AudioMixBuilderLive.h"
#include "RenderEngine/AudioMixPlanner.h"
#include "RenderEngine/RenderError.h"

#include "ExportTestMedia.h"
#include "TemporaryFolder.h"
#include "TestMedia.h"

#include <gtest/gtest.h>

#include <limits>

namespace brivel {
namespace {

using test::rms;

EditSegment segment(double start, double end, double speed = 1, bool muted = false) {
    return EditSegment("segment", start, end, speed, muted);
}

TEST(AudioMixPlanner, PlacesEachTracksPieceAtItsSegment) {
    RenderPlan plan;
    plan.screenRanges = {{"a", 0, 10}, {"b", 10, 20}};
    plan.segmentDurations = {5, 10};
    plan.systemAudioRanges = {{"a", 0, 10}, {"b", 10, 20}};
    plan.micRanges = {{"a", 1.5, 10}, {"b", 12, 12}};  // the mic began 1.5 s late; an empty range
    const std::vector<EditSegment> segments = {segment(0, 10, 2), segment(10, 20, 1, true)};
    const std::vector<AudioInsertion> expected = {
        {AudioTrackKind::screenAudio, 0, 10, 0, 5, false},
        {AudioTrackKind::mic, 1.5, 8.5, 0.75, 4.25, false},  // aligned to the segment's end
        {AudioTrackKind::screenAudio, 10, 10, 5, 10, true},
    };
    EXPECT_EQ(AudioMixPlanner::insertions(plan, segments), expected);
    EXPECT_TRUE(AudioMixPlanner::insertions(RenderPlan{}, segments).empty());
}

TEST(AudioMixPlanner, SpeedsAreClampedAndLegacyScreenAudioIsUsed) {
    RenderPlan plan;
    plan.screenRanges = {{"a", 0, 8}, {"b", 8, 9}, {"c", 9, 10}};
    plan.usesLegacyEmbeddedScreenAudio = true;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    plan.segmentDurations = {2, 4, 1};
    const std::vector<EditSegment> segments = {segment(0, 8, 8), segment(8, 9, 0.1), segment(9, 10, nan)};
    const std::vector<AudioInsertion> result = AudioMixPlanner::insertions(plan, segments);
    ASSERT_EQ(result.size(), 3u);
    EXPECT_DOUBLE_EQ(result[0].outputDuration, 2);  // speed 8 plays as 4
    EXPECT_DOUBLE_EQ(result[1].outputDuration, 4);  // 0.1 plays as 0.25
    EXPECT_DOUBLE_EQ(result[2].outputDuration, 1);  // not a number plays as 1
    EXPECT_DOUBLE_EQ(result[2].at, 6);
    // Without segments every speed is 1 and nothing is muted.
    for (const AudioInsertion& i : AudioMixPlanner::insertions(plan, std::nullopt)) {
        EXPECT_DOUBLE_EQ(i.outputDuration, i.duration);
        EXPECT_FALSE(i.muted);
    }
}

// Segments 0 ... 4, 6 ... 14 at 2x and 14 ... 16 muted play at 0, 4 and 8. A voice-over at
// edited speed over source 2 ... 10 runs its file on across the cut; a silenced range after
// it wins over it; one over the muted segment is silent there; an older voice-over (no mark)
// stays on the microphone track.
TEST(AudioMixPlanner, NarrationAtEditedSpeedPlaysAtItsOwnPaceInTheMicrophonesPlace) {
    test::TemporaryFolder package;
    const std::vector<EditSegment> segments = {segment(0, 4), segment(6, 14, 2), segment(14, 16, 1, true)};
    const auto voiceOver = [](const char* id, TimeRange range, double from, bool marked) {
        return TrackMediaEdit{id, MediaTrackRole::microphone, range, from, std::string("voiceovers/") + id + ".m4a",
                              marked};
    };
    const std::vector<TrackMediaEdit> edits = {
        voiceOver("N1", {2, 10}, 0, true),
        {"S", MediaTrackRole::microphone, {8, 9}, std::nullopt, std::nullopt},
        voiceOver("N2", {15, 16}, 1, true),
        voiceOver("OLD", {0, 1}, 0, false),
        {"SCREEN", MediaTrackRole::screen, {2, 3}, 0.0, std::nullopt},
    };
    const CompositionTrack narration = AudioMixPlanner::narration(edits, segments, package.path());
    const std::filesystem::path n1 = *edits[0].file(package.path());
    const std::filesystem::path n2 = *edits[2].file(package.path());
    const std::vector<CompositionSpan> spans = {
        {n1, 2, 2, 0, 2}, {n1, 4, 1, 2, 1}, {n1, 5.5, 0.5, 3.5, 0.5}, {n2, 9, 1, 1, 1}};
    EXPECT_EQ(narration.spans(), spans);

    RenderPlan plan;
    plan.screenRanges = {{"a", 0, 4}, {"b", 6, 14}, {"c", 14, 16}};
    plan.segmentDurations = {4, 4, 2};
    plan.micRanges = plan.screenRanges;
    const std::vector<AudioInsertion> expected = {
        {AudioTrackKind::mic, 0, 2, 0, 2, false},
        {AudioTrackKind::narration, 2, 2, 2, 2, false},
        {AudioTrackKind::mic, 8, 1, 5, 0.5, false},  // the silenced range, at the segment's speed
        {AudioTrackKind::mic, 10, 4, 6, 2, false},   // past the voice-over
        {AudioTrackKind::narration, 4, 1, 4, 1, false},
        {AudioTrackKind::narration, 5.5, 0.5, 5.5, 0.5, false},
        {AudioTrackKind::mic, 14, 1, 8, 1, true},
        {AudioTrackKind::narration, 9, 1, 9, 1, true},
    };
    EXPECT_EQ(AudioMixPlanner::insertions(plan, segments, narration), expected);

    // The one-file microphone on source time (lead-in 0.5 s): each narration piece over the
    // source time its segment spans (twice its length at 2x), the microphone everywhere else,
    // the silenced range included; a muted segment mutes only playback.
    const std::vector<AudioInsertion> onSourceTime = {
        {AudioTrackKind::mic, 0, 2.5, 0, 2.5, false},
        {AudioTrackKind::narration, 2, 2, 2.5, 2, false},
        {AudioTrackKind::mic, 4.5, 2, 4.5, 2, false},
        {AudioTrackKind::narration, 4, 1, 6.5, 2, false},
        {AudioTrackKind::mic, 8.5, 1, 8.5, 1, false},
        {AudioTrackKind::narration, 5.5, 0.5, 9.5, 1, false},
        {AudioTrackKind::mic, 10.5, 5, 10.5, 5, false},
        {AudioTrackKind::narration, 9, 1, 15.5, 1, false},
        {AudioTrackKind::mic, 16.5, 0.5, 16.5, 0.5, false},
    };
    EXPECT_EQ(AudioMixPlanner::sourceTimeMicrophone(17, 0.5, narration, segments), onSourceTime);
    const std::vector<AudioInsertion> withoutNarration = {{AudioTrackKind::mic, 0, 17, 0, 17, false}};
    EXPECT_EQ(AudioMixPlanner::sourceTimeMicrophone(17, 0.5, {}, segments), withoutNarration);
    // A microphone that began half a second after the session: what comes before its file is left out.
    CompositionTrack fromTheStart;
    fromTheStart.insert({n1, 0, 2, 0, 2});
    const std::vector<AudioInsertion> lateMicrophone = {
        {AudioTrackKind::narration, 0.5, 1.5, 0, 1.5, false},
        {AudioTrackKind::mic, 1.5, 2, 1.5, 2, false},
    };
    EXPECT_EQ(AudioMixPlanner::sourceTimeMicrophone(3.5, -0.5, fromTheStart, {segment(0, 4)}), lateMicrophone);
}

class AudioMixFiles : public ::testing::Test {
protected:
    // A 440 Hz tone on the session timeline in two 2 s chunks, as the recorder cuts it.
    CompositionTrack chunkedTone() {
        test::writeTone(folder / "a-1.m4a", 440, 2, 0);
        test::writeTone(folder / "a-2.m4a", 440, 2, 2);
        CompositionTrack track;
        track.insert({folder / "a-1.m4a", 0, 2, 0, 2});
        track.insert({folder / "a-2.m4a", 2, 2, 0, 2});
        return track;
    }
    test::TemporaryFolder folder;
};

TEST_F(AudioMixFiles, ChunksJoinWithoutAClickHonouringPriming) {
    const std::vector<float> samples = AudioMixBuilderLive::readTrack(chunkedTone(), 1, 2);
    ASSERT_EQ(samples.size(), 96000u * 2);
    // A 0.5 sine at 440 Hz moves at most 0.029 per sample; a joint off by the priming
    // (1024 samples) or a gap would jump by up to 1.
    double largestStep = 0;
    for (std::size_t i = 2 * 40000; i < 2 * 56000; i += 2)
        largestStep = std::max(largestStep, double(std::abs(samples[i + 2] - samples[i])));
    EXPECT_LT(largestStep, 0.04);
    EXPECT_NEAR(rms(samples, 0, 96000), 0.5 / std::sqrt(2), 0.02);
}

TEST_F(AudioMixFiles, MixHasGainsMutedSpansSpeedAndTheRequestedLength) {
    const CompositionTrack tone = chunkedTone();
    test::writeTone(folder / "mic.m4a", 1000, 4, 0, 0.25);
    const CompositionTrack mic = CompositionTrack::wholeFile(folder / "mic.m4a");
    // Output: [0, 1) system audio at speed 2 (2 s of file), [1, 2) muted, [2, 3) mic only.
    const std::vector<AudioInsertion> insertions = {
        {AudioTrackKind::screenAudio, 0, 2, 0, 1, false},
        {AudioTrackKind::screenAudio, 2, 1, 1, 1, true},
        {AudioTrackKind::mic, 2, 1, 1, 1, true},
        {AudioTrackKind::mic, 3, 1, 2, 1, false},
    };
    AudioMixState mix;
    mix.systemGain = 0.5;
    mix.microphoneGain = 2;
    const auto output = folder / "audio.m4a";
    AudioMixBuilderLive::write(insertions, {&tone, &mic}, mix, 2.5, output);

    const Json stream = test::probe(output, "-show_entries stream=codec_name,sample_rate,channels,duration");
    ASSERT_TRUE(stream.contains("streams"));
    EXPECT_EQ(stream["streams"][0]["codec_name"], "aac");
    EXPECT_EQ(stream["streams"][0]["sample_rate"], "48000");
    EXPECT_EQ(stream["streams"][0]["channels"], 2);
    EXPECT_NEAR(*NumberFormat::parse(stream["streams"][0]["duration"].get<std::string>()), 2.5, 0.001);

    const std::vector<float> out = AudioMixBuilderLive::readTrack(CompositionTrack::wholeFile(output), 0, 2.5);
    const double toneLevel = 0.5 / std::sqrt(2);
    EXPECT_NEAR(rms(out, 2400, 45600), 0.5 * toneLevel, 0.02);   // sped-up tone at gain 0.5
    EXPECT_LT(rms(out, 48000 + 2400, 96000 - 2400), 1e-4);       // the muted second is silent
    EXPECT_NEAR(rms(out, 96000 + 2400, 144000 - 2400), 2 * 0.25 / std::sqrt(2), 0.02);  // mic at gain 2
    EXPECT_LT(rms(out, 144000 + 2400, 120000 + 2400 + 48000), 1e-4);  // nothing after 3 s: cut at 2.5 s anyway
}

// A mix the disk cannot take fails as a full disk (the sentence the user reads follows from it),
// and no part of the file stays.
TEST_F(AudioMixFiles, AMixTheDiskRefusesFailsAsAFullDiskAndLeavesNoFile) {
    const CompositionTrack tone = chunkedTone();
    const auto output = folder / "full.m4a";
    std::filesystem::create_symlink("/dev/full", output);
    try {
        AudioMixBuilderLive::write({{AudioTrackKind::screenAudio, 0, 2, 0, 2, false}}, {&tone, nullptr}, AudioMixState{},
                                   2, output);
        ADD_FAILURE() << "the mix was written to a full disk";
    } catch (const RenderError& error) {
        EXPECT_EQ(error.failure(), FailureKind::diskFull) << error.message();
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(output)));
}

TEST_F(AudioMixFiles, TempoChangeKeepsPitch) {
    const std::vector<float> samples = AudioMixBuilderLive::readTrack(chunkedTone(), 0, 4);
    for (double speed : {2.0, 0.25}) {
        SCOPED_TRACE(speed);
        const std::vector<float> changed = AudioMixBuilderLive::changeTempo(samples, speed);
        ASSERT_EQ(changed.size(), static_cast<std::size_t>(std::llround(192000 / speed)) * 2);
        // Count zero crossings of the left channel in the middle: 440 Hz gives 880 a second.
        const std::size_t frames = changed.size() / 2;
        int crossings = 0;
        for (std::size_t i = frames / 4; i + 1 < frames * 3 / 4; ++i)
            if ((changed[2 * i] < 0) != (changed[2 * i + 2] < 0)) ++crossings;
        const double seconds = double(frames / 2) / 48000;
        EXPECT_NEAR(crossings / seconds, 880, 20);
    }
}

}  // namespace
}  // namespace brivel
