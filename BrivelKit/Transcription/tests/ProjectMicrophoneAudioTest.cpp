/*
 * Tests how ProjectMicrophoneAudio::prepare turns a project's microphone recording into one file
 * for transcription. The recording is either a chunked track laid out on session time with silence
 * in the gaps, or a single file used with the host-clock lead-in. Each test gets a package folder
 * with two identical five-second 440 Hz AAC chunks made by ffmpeg, and a manifest whose session
 * starts 0.25 s after the microphone. Results are checked by decoding to 16 kHz mono and measuring
 * RMS over chosen time windows: the tone stays above 0.05 and silence stays below 1e-4.
 */
#include "Transcription/AudioFileDecoder.h"
#include "Transcription/ProjectMicrophoneAudio.h"
#include "Transcription/TranscriptionEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace brivel {
namespace {

namespace fs = std::filesystem;

// RMS of the samples between two times given in seconds at 16 kHz; indices past the end are
// skipped, and an empty window gives 0. For example, from 1 to 4 covers samples 16000 to 63999.
double rms(const std::vector<float>& samples, double from, double to) {
    double sum = 0;
    std::size_t n = 0;
    for (auto i = static_cast<std::size_t>(from * 16000); i < static_cast<std::size_t>(to * 16000) && i < samples.size(); ++i, ++n)
        sum += samples[i] * samples[i];
    return n ? std::sqrt(sum / n) : 0;
}

class ProjectMicrophoneAudioTest : public ::testing::Test {
protected:
    // The process id in the package name keeps parallel runs apart. The chunk files are rebuilt
    // for each test, and TearDown removes the whole package.
    void SetUp() override {
        package = fs::temp_directory_path() / ("brivel-mic-" + std::to_string(::getpid()) + ".brivelproj");
        fs::create_directories(package / "mic");
        // Only two chunk files exist. A chunk named in a manifest without a file shows that such a
        // chunk is never read.
        for (const char* name : {"mic/0.m4a", "mic/1.m4a"}) {
            const std::string command = "ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:sample_rate=48000:duration=5' "
                                        "-ac 1 -c:a aac '" + (package / name).string() + "'";
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
        manifest.sessionStartHostTime = 100.25;
        manifest.micStartHostTime = 100.0;  // 0.25 s early by the host clock
    }
    void TearDown() override { fs::remove_all(package); }

    fs::path package;
    ProjectManifest manifest;
};

TEST_F(ProjectMicrophoneAudioTest, ChunkedTrackIsLaidOutOnSessionTimeWithGapsSilent) {
    // The last three numbers of each chunk are its start, end and length in seconds. Chunk 1
    // starts at 7, leaving a 2 s gap after chunk 0 ends at 5.
    manifest.mediaTracks = std::vector<MediaTrackDescriptor>{MediaTrackDescriptor{
        MediaTrackRole::microphone,
        {MediaChunkDescriptor{"mic/0.m4a", 0, 0, 5, 5, MediaChunkState::sealed},
         MediaChunkDescriptor{"mic/1.m4a", 1, 7, 12, 5, MediaChunkState::sealed},
         MediaChunkDescriptor{"mic/2.m4a", 2, 12, 17, 5, MediaChunkState::open}}}};  // never sealed: not read
    // The assembled file is written under the scratch folder inside the package.
    const MicrophoneAudio audio = ProjectMicrophoneAudio::prepare(package, manifest, package / "scratch");
    EXPECT_TRUE(audio.assembled);
    EXPECT_EQ(audio.leadIn, 0);  // chunk times are session times: the host lead-in is not applied again
    const std::vector<float> samples = AudioFileDecoder::decodeMono16k(audio.file);
    // 12 s in all: sound from 0 to 5, silence from 5 to 7, and sound from 7 to 12. The open chunk
    // adds nothing.
    EXPECT_NEAR(samples.size() / 16000.0, 12, 0.01);
    EXPECT_GT(rms(samples, 1, 4), 0.05);
    // The window stays 0.1 s inside the gap, clear of both chunk edges.
    EXPECT_LT(rms(samples, 5.1, 6.9), 1e-4);
    EXPECT_GT(rms(samples, 8, 11), 0.05);
}

TEST_F(ProjectMicrophoneAudioTest, ChunkStartingBeforeTheSessionMovesTheOrigin) {
    manifest.mediaTracks = std::vector<MediaTrackDescriptor>{MediaTrackDescriptor{
        MediaTrackRole::microphone, {MediaChunkDescriptor{"mic/0.m4a", 0, -0.5, 4.5, 5, MediaChunkState::sealed}}}};
    const MicrophoneAudio audio = ProjectMicrophoneAudio::prepare(package, manifest, package / "scratch");
    EXPECT_EQ(audio.leadIn, 0.5);  // file time 0 is session time -0.5
    // The output starts at the chunk's first sample, so its length is the chunk's 5 s.
    EXPECT_NEAR(AudioFileDecoder::decodeMono16k(audio.file).size() / 16000.0, 5, 0.01);
}

TEST_F(ProjectMicrophoneAudioTest, SingleFileIsUsedAsItIsWithTheHostLeadIn) {
    // No media tracks are set here, so the single-file path applies.
    manifest.micFile = "mic/0.m4a";
    const MicrophoneAudio audio = ProjectMicrophoneAudio::prepare(package, manifest, package / "scratch");
    EXPECT_FALSE(audio.assembled);
    EXPECT_EQ(audio.file.filename(), "0.m4a");
    // The lead-in is sessionStartHostTime minus micStartHostTime: 100.25 - 100.0 = 0.25 s.
    EXPECT_EQ(audio.leadIn, 0.25);

    // A path that leaves the package is refused, and so is a manifest with no microphone file at
    // all.
    manifest.micFile = "../outside.m4a";
    EXPECT_THROW(ProjectMicrophoneAudio::prepare(package, manifest, package / "scratch"), SpeechRecognitionFailure);
    manifest.micFile = std::nullopt;
    EXPECT_THROW(ProjectMicrophoneAudio::prepare(package, manifest, package / "scratch"), SpeechRecognitionFailure);
}

}  // namespace
}  // namespace brivel

namespace brivel {
namespace {

// A chunk counts for the sound it decodes to: claimed ends far past it give a
// track as long as the sound; a start no take reaches is still refused before
// anything is written.
TEST_F(ProjectMicrophoneAudioTest, TrackIsSizedFromDecodedSoundNotFromClaimedTimes) {
    // Each case claims a span far longer or earlier than the 5 s the file decodes to. One second
    // over the limit is 12 * 3600 + 1 = 43201 s.
    const struct {
        const char* name;
        double start, end;
    } cases[] = {{"end at 1e15 s", 0, 1e15}, {"one second over the limit", 0, 12 * 3600 + 1}, {"40,000 s", 0, 40000},
                 {"start at -1e15 s", -1e15, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manifest.mediaTracks = std::vector<MediaTrackDescriptor>{MediaTrackDescriptor{
            MediaTrackRole::microphone, {MediaChunkDescriptor{"mic/0.m4a", 0, c.start, c.end, c.end - c.start,
                                                              MediaChunkState::sealed}}}};
        const MicrophoneAudio audio = ProjectMicrophoneAudio::prepare(package, manifest, package / "scratch");
        // The check reads the output as a 44-byte header followed by 4-byte samples at 16 kHz, so
        // (size - 44) / 64000 gives seconds.
        EXPECT_NEAR((fs::file_size(audio.file) - 44) / (16000.0 * 4), 5, 0.05);  // what the AAC decodes to
        // Removing each output keeps the scratch folder empty for the final is_empty check.
        fs::remove(audio.file);
    }

    // Real sound 13 hours apart would be laid out as more silence than any take holds.
    manifest.mediaTracks = std::vector<MediaTrackDescriptor>{MediaTrackDescriptor{
        MediaTrackRole::microphone, {MediaChunkDescriptor{"mic/0.m4a", 0, 0, 5, 5, MediaChunkState::sealed},
                                     MediaChunkDescriptor{"mic/1.m4a", 1, 13 * 3600, 13 * 3600 + 5, 5,
                                                          MediaChunkState::sealed}}}};
    // Chunk 1 starts at 13 * 3600 = 46800 s, so the silence between the chunks alone passes the
    // 12-hour limit.
    try {
        ProjectMicrophoneAudio::prepare(package, manifest, package / "scratch");
        ADD_FAILURE() << "prepared";
    } catch (const SpeechRecognitionFailure& failure) {
        // The message is compared exactly.
        EXPECT_STREQ(failure.what(), "the microphone chunks span more than 12 hours");
    }
    // The refusal comes before anything is written, so the scratch folder gains no file.
    EXPECT_TRUE(fs::is_empty(package / "scratch"));
}

// A chunk that cannot be decoded is left out as silence and named in `skipped`;
// when no chunk holds sound, nothing is prepared.
TEST_F(ProjectMicrophoneAudioTest, UnreadableChunksAreLeftOutAndNamed) {
    // A text file that cannot decode as audio.
    std::ofstream(package / "mic/broken.m4a") << "not sound";
    manifest.mediaTracks = std::vector<MediaTrackDescriptor>{MediaTrackDescriptor{
        MediaTrackRole::microphone,
        {MediaChunkDescriptor{"mic/0.m4a", 0, 0, 5, 5, MediaChunkState::sealed},
         MediaChunkDescriptor{"mic/broken.m4a", 1, 5, 10, 5, MediaChunkState::sealed},
         MediaChunkDescriptor{"mic/1.m4a", 2, 10, 15, 5, MediaChunkState::sealed}}}};
    const MicrophoneAudio audio = ProjectMicrophoneAudio::prepare(package, manifest, package / "scratch");
    ASSERT_EQ(audio.skipped.size(), 1u);
    // rfind at position 0 checks that the entry starts with the chunk path followed by a colon and
    // a space.
    EXPECT_EQ(audio.skipped[0].rfind("mic/broken.m4a: ", 0), 0u) << audio.skipped[0];
    const std::vector<float> samples = AudioFileDecoder::decodeMono16k(audio.file);
    // 15 s in all: the broken chunk's slot from 5 to 10 s stays silent while the chunks on either
    // side keep their sound.
    EXPECT_NEAR(samples.size() / 16000.0, 15, 0.01);
    EXPECT_LT(rms(samples, 5.1, 9.9), 1e-4);
    EXPECT_GT(rms(samples, 11, 14), 0.05);

    // With only the broken chunk there is no sound at all, which prepare refuses.
    manifest.mediaTracks = std::vector<MediaTrackDescriptor>{MediaTrackDescriptor{
        MediaTrackRole::microphone, {MediaChunkDescriptor{"mic/broken.m4a", 0, 0, 5, 5, MediaChunkState::sealed}}}};
    EXPECT_THROW(ProjectMicrophoneAudio::prepare(package, manifest, package / "scratch"), SpeechRecognitionFailure);
}

}  // namespace
}  // namespace brivel
