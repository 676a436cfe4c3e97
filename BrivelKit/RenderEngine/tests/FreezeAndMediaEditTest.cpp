/*
 * Tests two composition editors. ScreenFreezeAsset replaces the screen video inside merged freeze
 * ranges with one held picture while the sound plays on. TrackMediaEditAsset rewrites one track
 * role over edit ranges with a voice-over, silence, a blank, or a later part of the recording.
 * recorded() builds the shared input of two 2 s spans per track. Some tests write real media into
 * a temporary folder, then probe or decode it: this checks freezes against a file's end and reads
 * written silence files back through the FFmpeg readers and AudioMixBuilderLive.
 */
#include "RenderEngine/AudioMixBuilderLive.h"
#include "RenderEngine/FfmpegSupport.h"
#include "RenderEngine/RenderError.h"
#include "RenderEngine/ScreenFreezeAsset.h"
#include "RenderEngine/TrackMediaEditAsset.h"

#include "ExportTestMedia.h"
#include "TemporaryFolder.h"
#include "TestMedia.h"

#include <gtest/gtest.h>

#include <fstream>

namespace brivel {
namespace {

// Two 2 s chunks of video and audio laid end to end, as built from a recording.
MediaComposition recorded() {
    MediaComposition c;
    // Each span is given as file, composition start, duration, file start and file duration, so
    // b.mp4 starts at 2 s and plays its own 0..2.
    for (const CompositionSpan& span : {CompositionSpan{"a.mp4", 0, 2, 0, 2}, CompositionSpan{"b.mp4", 2, 2, 0, 2}}) {
        c.video.insert(span);
        c.audio.insert(span);
    }
    return c;
}

TEST(ScreenFreezeAsset, HoldsThePictureBeforeEachMergedRange) {
    const MediaComposition input = recorded();
    // With no freeze ranges the composition comes back equal to its input.
    EXPECT_EQ(ScreenFreezeAsset::applying({}, input, 0, 30), input);

    // 1..2 and 2..3 merge into one span 1..3, given out of order with 3.5..9 (cut at 4).
    const MediaComposition frozen = ScreenFreezeAsset::applying({{3.5, 9}, {2, 3}, {1, 2}}, input, 0, 30);
    EXPECT_EQ(frozen.audio, input.audio);  // sound plays on
    // The merged freeze holds one 1/30 s picture of a.mp4 for 2 s. Play resumes at 3 in b.mp4 at
    // its own 1 s, and the 3.5 freeze holds b.mp4 until the composition ends at 4.
    const std::vector<CompositionSpan> expected = {
        {"a.mp4", 0, 1, 0, 1},
        {"a.mp4", 1, 2, 1 - 2.0 / 30, 1.0 / 30},  // the frame shown at 1 - 1/30
        {"b.mp4", 3, 0.5, 1, 0.5},
        {"b.mp4", 3.5, 0.5, 1.5 - 1.0 / 30, 1.0 / 30},  // hold time 3.4667 is in b at 1.4667
    };
    ASSERT_EQ(frozen.video.spans().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frozen.video.spans()[i].file, expected[i].file);
        EXPECT_NEAR(frozen.video.spans()[i].at, expected[i].at, 1e-9);
        EXPECT_NEAR(frozen.video.spans()[i].duration, expected[i].duration, 1e-9);
        // For the first held span the comparison adds 1/30 to 1 - 2/30, so the expected file start
        // is 1 - 1/30, the picture just before the freeze.
        EXPECT_NEAR(frozen.video.spans()[i].fileStart, expected[i].fileStart + (i == 1 ? 1.0 / 30 : 0), 1e-9);
        EXPECT_NEAR(frozen.video.spans()[i].fileDuration, expected[i].fileDuration, 1e-9);
    }
}

TEST(ScreenFreezeAsset, EdgeCases) {
    const MediaComposition input = recorded();
    // A freeze at 0 holds the first frame; fps 0 counts as 1 and stretches the second before it.
    const MediaComposition atStart = ScreenFreezeAsset::applying({{0, 1}}, input, 0, 30);
    // There is no picture before time 0, so the hold starts at file time 0 rather than at minus
    // one frame.
    EXPECT_DOUBLE_EQ(atStart.video.spanAt(0.5)->fileStart, 0);
    // At fps 0, treated as 1, the held picture lies 1 s before 3, which is b.mp4 at 0, held as one
    // 1 s picture.
    const MediaComposition slow = ScreenFreezeAsset::applying({{3, 3.5}}, input, 0, 0);
    EXPECT_DOUBLE_EQ(slow.video.spanAt(3.2)->fileStart, 0);
    EXPECT_DOUBLE_EQ(slow.video.spanAt(3.2)->fileDuration, 1);
    // A lead-in moves the range; a range after the end is dropped.
    const MediaComposition led = ScreenFreezeAsset::applying({{1, 1.5}}, input, 0.5, 30);
    // A lead-in of 0.5 shifts the range 1..1.5 to 1.5..2, so the held span begins at 1.5.
    EXPECT_DOUBLE_EQ(led.video.spanAt(1.6)->at, 1.5);
    // 5..6 lies past the 4 s composition, so nothing changes.
    EXPECT_EQ(ScreenFreezeAsset::applying({{5, 6}}, input, 0, 30), input);
    EXPECT_EQ(ScreenFreezeAsset::applying({{1, 2}}, MediaComposition{}, 0, 30), MediaComposition{});
}

TEST(ScreenFreezeAsset, SingleFileScreenIsCutAtTheFilesEnd) {
    test::TemporaryFolder folder;
    test::writeCounterFile(folder / "screen.mp4", 0, 60, 192, 108);  // 2 s
    const MediaComposition input{CompositionTrack::wholeFile(folder / "screen.mp4"), CompositionTrack{}};

    // A freeze across the end holds the picture only until the file ends.
    const MediaComposition crossing = ScreenFreezeAsset::applying({{1.5, 5}}, input, 0, 30);
    const CompositionSpan* held = crossing.video.spanAt(1.6);
    ASSERT_TRUE(held);
    EXPECT_NEAR(held->end(), 2.0, 1e-3);
    EXPECT_NEAR(held->fileStart, 1.5 - 1.0 / 30, 1e-9);
    const CompositionSpan* after = crossing.video.spanAt(2.5);
    ASSERT_TRUE(after);
    EXPECT_NEAR(after->fileTime(2.5), 2.5, 1e-3);  // the file plays on at its own time

    // A freeze wholly after the end changes nothing.
    EXPECT_EQ(ScreenFreezeAsset::applying({{3, 4}}, input, 0, 30), input);
}

// Each test gets its own temporary folder, which is passed to applying as the project folder where
// voice-overs are looked up and derived files are written.
class TrackMediaEditTest : public ::testing::Test {
protected:
    TrackMediaEdit edit(MediaTrackRole role, TimeRange range, std::optional<double> sourceStart,
                        std::optional<std::string> file) {
        // Every edit has the id E. In these tests, neither sourceStart nor file means silence or a
        // blank, a start alone shows the recording from elsewhere, and a start with a file plays
        // that file.
        return {"E", role, range, sourceStart, std::move(file)};
    }
    test::TemporaryFolder folder;
    IdGeneratorLive ids;
};

TEST_F(TrackMediaEditTest, VoiceOverSilenceAndBlankRanges) {
    test::writeTone(folder / "voiceovers/vo.m4a", 300, 3);
    const std::optional<MediaComposition> input = recorded();
    // A screen edit is ignored when the microphone role is rewritten, so the input comes back
    // unchanged.
    EXPECT_EQ(TrackMediaEditAsset::applying({edit(MediaTrackRole::screen, {1, 2}, std::nullopt, std::nullopt)},
                                            MediaTrackRole::microphone, input, folder.path(), 4, 0, ids),
              input);

    // A 3 s voice-over over 0.5 .. 3.9: it plays 0.5 .. 3.5, then nothing until 3.9.
    const auto voiced = TrackMediaEditAsset::applying(
        {edit(MediaTrackRole::microphone, {0.5, 3.9}, 0.0, std::string("voiceovers/vo.m4a"))},
        MediaTrackRole::microphone, input, folder.path(), 4, 0, ids);
    ASSERT_TRUE(voiced);
    EXPECT_EQ(voiced->video, input->video);
    ASSERT_NE(voiced->audio.spanAt(1), nullptr);
    EXPECT_EQ(voiced->audio.spanAt(1)->file.filename(), "vo.m4a");
    // The 3 s tone taken from source 0 runs out at 0.5 + 3 = 3.5, checked to within 0.03 s.
    EXPECT_NEAR(voiced->audio.spanAt(1)->end(), 3.5, 0.03);
    // 3.7 s falls in the tail 3.5..3.9 that the edit still owns, so no span plays there.
    EXPECT_EQ(voiced->audio.spanAt(3.7), nullptr);
    EXPECT_EQ(voiced->audio.spanAt(3.95)->file, "b.mp4");

    // Silenced microphone: the silence file of its length, written once.
    const auto silenced = TrackMediaEditAsset::applying(
        {edit(MediaTrackRole::microphone, {1, 3.5}, std::nullopt, std::nullopt),
         edit(MediaTrackRole::microphone, {0, 2.5}, std::nullopt, std::nullopt)},
        MediaTrackRole::microphone, input, folder.path(), 4, 0, ids);
    // Both edits are 2.5 s long, and the name counts 48 kHz samples: 2.5 x 48000 = 120000. The two
    // edits therefore share one file, and derived holds exactly one entry.
    const auto silence = folder / "derived/silence-120000.caf";
    ASSERT_TRUE(std::filesystem::exists(silence));
    EXPECT_EQ(silenced->audio.spanAt(3)->file, silence);
    const Json probed = test::probe(silence, "-show_entries stream=codec_name,sample_rate,channels,duration");
    // The silence is written as mono 16-bit little-endian PCM.
    EXPECT_EQ(probed["streams"][0]["codec_name"], "pcm_s16le");
    EXPECT_EQ(probed["streams"][0]["channels"], 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "derived"), {}), 1);

    // A blanked screen range, and one shown from 1 s later in the recording.
    const auto blank = TrackMediaEditAsset::applying({edit(MediaTrackRole::screen, {1, 2}, std::nullopt, std::nullopt)},
                                                     MediaTrackRole::screen, input, folder.path(), 4, 0, ids);
    // A screen edit with neither a start nor a file leaves no video span over 1..2.
    EXPECT_EQ(blank->video.spanAt(1.5), nullptr);
    const auto moved = TrackMediaEditAsset::applying({edit(MediaTrackRole::screen, {0, 1}, 2.5, std::nullopt)},
                                                     MediaTrackRole::screen, input, folder.path(), 4, 0, ids);
    // A start of 2.5 maps composition time 0.2 to recording time 2.7, which lies in b.mp4 at 0.7.
    EXPECT_EQ(moved->video.spanAt(0.2)->file, "b.mp4");
    EXPECT_DOUBLE_EQ(moved->video.spanAt(0.2)->fileTime(0.2), 0.7);
}

TEST_F(TrackMediaEditTest, FailuresAndTheSilentBase) {
    test::writeTone(folder / "voiceovers/vo.m4a", 300, 1);
    std::ofstream(folder / "voiceovers/damaged.m4a") << "not a sound file";
    // Applies one microphone edit to a fresh recorded composition. Reaching ADD_FAILURE means
    // nothing was thrown, and any RenderError that is thrown must carry both the expected message
    // and the expected failure kind.
    const auto expectFailure = [&](const TrackMediaEdit& e, const std::string& message, FailureKind kind) {
        try {
            TrackMediaEditAsset::applying({e}, MediaTrackRole::microphone, recorded(), folder.path(), 4, 0, ids);
            ADD_FAILURE() << "no failure for " << message;
        } catch (const RenderError& error) {
            EXPECT_EQ(error.message(), message);
            EXPECT_EQ(error.failure(), kind) << message;
        }
    };
    expectFailure(edit(MediaTrackRole::microphone, {1, 2}, 0.0, std::string("voiceovers/none.m4a")),
                  "Replacement media is missing", FailureKind::mediaMissing);
    // A path that leads out of the project folder is reported the same way as an absent file.
    expectFailure(edit(MediaTrackRole::microphone, {1, 2}, 0.0, std::string("../outside.m4a")),
                  "Replacement media is missing", FailureKind::mediaMissing);
    expectFailure(edit(MediaTrackRole::microphone, {1, 2}, 0.0, std::string("voiceovers/damaged.m4a")),
                  "Replacement media cannot be read", FailureKind::mediaDamaged);
    // A start of 5 s lies past the end of the 1 s tone, so nothing is left to play.
    expectFailure(edit(MediaTrackRole::microphone, {1, 2}, 5.0, std::string("voiceovers/vo.m4a")),
                  "Replacement media is empty", FailureKind::mediaDamaged);

    // No microphone at all: a silent base of the recording's length carries the voice-over.
    const auto based = TrackMediaEditAsset::applying(
        {edit(MediaTrackRole::microphone, {1, 1.5}, 0.0, std::string("voiceovers/vo.m4a"))},
        MediaTrackRole::microphone, std::nullopt, folder.path(), 4, 0.5, ids);
    // With no input, the base is silence for the duration of 4 plus the 0.5 lead-in: 4.5 x 48000 =
    // 216000 samples.
    ASSERT_TRUE(based);
    EXPECT_EQ(based->audio.spanAt(0.2)->file.filename(), "silence-216000.caf");
    EXPECT_EQ(based->audio.spanAt(1.6)->file.filename(), "vo.m4a");  // lead-in 0.5 moves it to 1.5 .. 2.0
    EXPECT_EQ(based->audio.spanAt(2.1)->file.filename(), "silence-216000.caf");
}

TEST_F(TrackMediaEditTest, SilenceFileReadsBackAsSilenceBetweenTones) {
    test::writeTone(folder / "a.m4a", 440, 1);
    test::writeTone(folder / "b.m4a", 660, 1);
    // One second of silence at 48 kHz is 48000 samples, and that count appears in the name.
    const std::filesystem::path silence = TrackMediaEditAsset::silenceFile(folder.path(), 1, ids);
    EXPECT_EQ(silence.filename(), "silence-48000.caf");

    // The readers open it and find its sound, not an unreadable file left silent.
    const FormatInputPtr input = Ffmpeg::openSoundInput(silence);
    ASSERT_TRUE(input);
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    ASSERT_GE(index, 0);
    EXPECT_EQ(input->streams[index]->codecpar->ch_layout.nb_channels, 1);

    CompositionTrack track;
    track.insert({folder / "a.m4a", 0, 1, 0, 1});
    track.insert({silence, 1, 1, 0, 1});
    track.insert({folder / "b.m4a", 2, 1, 0, 1});
    const std::vector<float> mix = AudioMixBuilderLive::readTrack(track, 0, 3);
    // Three seconds of two interleaved channels at 48000 per second gives 288000 floats.
    ASSERT_EQ(mix.size(), std::size_t{3 * 48000 * 2});
    // Taken as 48 kHz frame positions, these windows are 0.1..0.9 s and 2.1..2.9 s, inside each
    // tone.
    EXPECT_GT(test::rms(mix, 4800, 43200), 0.2);
    EXPECT_GT(test::rms(mix, 100800, 139200), 0.2);
    // Float positions 49000 x 2 to 95000 x 2 are frames of roughly 1.02..1.98 s, inside the 1..2
    // silence span, and even the loudest sample there must be exactly 0.
    const auto loudest = std::max_element(mix.begin() + 49000 * 2, mix.begin() + 95000 * 2,
                                          [](float a, float b) { return std::abs(a) < std::abs(b); });
    EXPECT_EQ(*loudest, 0.0f);
}

}  // namespace
}  // namespace brivel
