// The sound of playback: segments placed on the edited timeline, muted ones silent, gains
// applied, sped-up ones shorter in file time; and the derived microphone file.
#include "Playback/MicrophoneTimelineMaterializer.h"
#include "Playback/PlaybackAudioRenderer.h"
#include "Playback/StreamingTrackReader.h"

#include "Foundation/IdGenerator.h"
#include "Foundation/FileLog.h"
#include "Foundation/NumberFormat.h"
#include "Project/ProjectStore.h"
#include "RenderEngine/AudioMixBuilderLive.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace brivel {
namespace {

// `seconds` of a constant tone level in an AAC chunk (a 1 kHz sine of amplitude `level`; the generator's own is 1/8).
void writeTone(const std::filesystem::path& file, double seconds, double level) {
    std::filesystem::create_directories(file.parent_path());
    const std::string command = "ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=1000:sample_rate=48000:duration=" +
                                NumberFormat::shortest(seconds) + "' -af 'volume=" + NumberFormat::shortest(level * 8) +
                                "' -c:a aac -b:a 128k '" + file.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

double peak(const std::vector<float>& samples, double from, double to) {
    float value = 0;
    for (auto i = static_cast<std::size_t>(from * 48000) * 2; i < static_cast<std::size_t>(to * 48000) * 2 && i < samples.size(); ++i)
        value = std::max(value, std::abs(samples[i]));
    return value;
}

// One long microphone file read for playback: block after block reads on without seeking,
// a jump seeks once, and either way the samples are those of the export's reader.
TEST(PlaybackAudio, AOneFileMicrophoneIsReadAsItPlaysWithTheExportsSamples) {
    QTemporaryDir folder;
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "mic.m4a";
    const std::string command =
        "ffmpeg -loglevel error -y -f lavfi -i \"aevalsrc='0.4*sin(2*PI*(300+40*t)*t)':s=48000:d=40\" -c:a aac '" +
        file.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    CompositionTrack track;
    track.insert(CompositionSpan{file, 0, 40, 0, 40});
    const auto same = [&](const std::vector<float>& read, double from, double seconds) {
        const std::vector<float> expected = AudioMixBuilderLive::readTrack(track, from, seconds);
        ASSERT_EQ(read.size(), expected.size());
        double worst = 0;
        for (std::size_t i = 0; i < read.size(); ++i) worst = std::max(worst, double(std::abs(read[i] - expected[i])));
        EXPECT_LT(worst, 1e-4) << "from " << from;
        EXPECT_GT(peak(read, 0, seconds), 0.3) << "from " << from;
    };
    StreamingTrackReader reader;
    for (int block = 0; block < 20; ++block) same(reader.read(track, 5 + block * 0.1, 0.1), 5 + block * 0.1, 0.1);
    EXPECT_EQ(reader.seeks(), 1);  // to 5 s, then on
    same(reader.read(track, 33.25, 0.5), 33.25, 0.5);  // forwards past what is decoded
    same(reader.read(track, 2.0, 0.5), 2.0, 0.5);      // backwards
    same(reader.read(track, 2.4, 0.5), 2.4, 0.5);      // a slight overlap reads on
    EXPECT_EQ(reader.seeks(), 3);
    // Past the file's end: silence, and no failure.
    const std::vector<float> after = reader.read(track, 39.9, 0.5);
    EXPECT_EQ(peak(after, 0.15, 0.5), 0);
}

// The sound joins a clock that already runs: it starts with the sample of the clock's time,
// inside what is made or beyond it, and is then the same sound as rendered from there.
TEST(PlaybackAudio, TheSoundStartsWhereTheClockStands) {
    QTemporaryDir folder;
    const std::filesystem::path file = std::filesystem::path(folder.path().toStdString()) / "mic.m4a";
    const std::string command =
        "ffmpeg -loglevel error -y -f lavfi -i \"aevalsrc='0.4*sin(2*PI*(300+40*t)*t)':s=48000:d=12\" -c:a aac '" +
        file.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    PlaybackAudioRenderer::Program program;
    program.microphone = CompositionTrack::wholeFile(file);
    program.insertions = {{AudioTrackKind::mic, 0, 12, 0, std::nullopt, false}};
    program.editedDuration = 12;
    const auto startWhenMade = [](PlaybackAudioRenderer& renderer, double at) {
        std::optional<double> from;
        for (int i = 0; i < 400 && !from; ++i) {
            from = renderer.startAt(at);
            if (!from) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return from;
    };
    const auto pulledIsRendered = [&](PlaybackAudioRenderer& renderer, double from) {
        std::vector<float> pulled(4800 * 2);
        std::size_t got = 0;
        for (int i = 0; i < 400 && got < 4800; ++i) {
            got += renderer.pull(pulled.data() + got * 2, 4800 - got);
            if (got < 4800) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_EQ(got, 4800u);
        const std::vector<float> expected = PlaybackAudioRenderer::render(program, from, 0.1, 1, AudioMixState{});
        double worst = 0;
        for (std::size_t i = 0; i < pulled.size(); ++i) worst = std::max<double>(worst, std::abs(pulled[i] - expected[i]));
        EXPECT_LT(worst, 1e-3) << "from " << from;
        EXPECT_GT(peak(pulled, 0, 0.1), 0.3);
    };
    struct Case { const char* name; double start; double clock; };
    const Case cases[] = {
        {"at the start", 2.0, 2.0},
        {"inside the first block made", 2.0, 2.0375},
        {"beyond what is made", 2.0, 7.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlaybackAudioRenderer renderer(program, c.start, 1, AudioMixState{});
        ASSERT_TRUE(startWhenMade(renderer, c.start));  // the first block is made
        const std::optional<double> from = startWhenMade(renderer, c.clock);
        ASSERT_TRUE(from);
        EXPECT_NEAR(*from, c.clock, 1.0 / 48000);
        pulledIsRendered(renderer, *from);
    }
}

TEST(PlaybackAudio, SegmentsMutesGainsAndSpeedsOnTheEditedTimeline) {
    FileLog::setEnabled(false);
    QTemporaryDir folder;
    const std::filesystem::path tone = std::filesystem::path(folder.path().toStdString()) / "tone.m4a";
    writeTone(tone, 4, 0.25);
    PlaybackAudioRenderer::Program program;
    program.microphone = CompositionTrack::wholeFile(tone);
    program.insertions = {{AudioTrackKind::mic, 0, 1, 0, std::nullopt, false},   // 0 ... 1 plain
                          {AudioTrackKind::mic, 1, 1, 1, std::nullopt, true},    // 1 ... 2 muted
                          {AudioTrackKind::mic, 2, 2, 2, 1.0, false}};           // 2 ... 3 at twice the speed
    const std::vector<float> sound = PlaybackAudioRenderer::render(program, 0, 3, 1, AudioMixState{1, 2, false, false});
    ASSERT_EQ(sound.size(), 3u * 48000 * 2);
    EXPECT_NEAR(peak(sound, 0.1, 0.9), 0.25 * 2, 0.05);  // microphone gain 2
    EXPECT_EQ(peak(sound, 1.05, 1.95), 0);
    EXPECT_NEAR(peak(sound, 2.1, 2.9), 0.5, 0.05);

    // Rendering in pieces gives the same sound as at once (the renderer's blocks).
    std::vector<float> pieces;
    for (int i = 0; i < 30; ++i) {
        const std::vector<float> block = PlaybackAudioRenderer::render(program, i * 0.1, 0.1, 1, AudioMixState{});
        pieces.insert(pieces.end(), block.begin(), block.end());
    }
    const std::vector<float> whole = PlaybackAudioRenderer::render(program, 0, 3, 1, AudioMixState{});
    double worst = 0;
    for (std::size_t i = 0; i < 48000 * 2; ++i) worst = std::max<double>(worst, std::abs(whole[i] - pieces[i]));
    EXPECT_LT(worst, 0.02);

    // The player pulls what the worker made; the microphone muted in the mix is silent.
    PlaybackAudioRenderer live(program, 0, 1, AudioMixState{1, 1, false, true});
    std::vector<float> pulled(4800 * 2);
    std::size_t got = 0;
    for (int i = 0; i < 200 && got == 0; ++i) {
        got = live.pull(pulled.data(), 4800);
        if (got == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(got, 0u);
    EXPECT_EQ(peak(pulled, 0, 0.1), 0);
}

class DerivedMicrophone : public ::testing::Test {
protected:
    void SetUp() override {
        FileLog::setEnabled(false);
        package = std::filesystem::path(folder.path().toStdString()) / "take.brivelproj";
        manifest = ProjectManifest::standard(2, 64, 48, 30, false, true, false, "2026-01-01T00:00:00Z", std::nullopt,
                                             std::nullopt, std::nullopt, std::nullopt, {}, RecordingMode::screen,
                                             std::nullopt);
        ProjectStore().create(package, manifest, std::nullopt, std::nullopt, std::nullopt);
    }
    void chunkMicrophone() {
        writeTone(package / "media/mic-0.m4a", 1, 0.25);
        writeTone(package / "media/mic-1.m4a", 1, 0.25);
        manifest.mediaTracks = std::vector<MediaTrackDescriptor>{
            {MediaTrackRole::microphone,
             {{"media/mic-0.m4a", 0, 0, 1, 1, MediaChunkState::sealed},
              {"media/mic-1.m4a", 1, 1, 2, 1, MediaChunkState::sealed}}}};
        ProjectStore().saveManifest(manifest, package);
    }
    QTemporaryDir folder;
    std::filesystem::path package;
    ProjectManifest manifest;
    IdGeneratorLive ids;
};

TEST_F(DerivedMicrophone, PlainFileWithoutChunksOrEditsAndNothingWithoutAMicrophone) {
    const TrackMediaEdit systemOnly{"E", MediaTrackRole::systemAudio, {0, 1}, std::nullopt, std::nullopt};
    EXPECT_EQ(MicrophoneTimelineMaterializer::url(package, manifest, {systemOnly}, {}, ids), package / "mic.m4a");
    EXPECT_FALSE(std::filesystem::exists(package / "derived"));
    manifest.micFile.reset();
    EXPECT_FALSE(MicrophoneTimelineMaterializer::url(package, manifest, {}, {}, ids));
}

TEST_F(DerivedMicrophone, ChunksBecomeOneCachedFileRebuiltWhenTheProjectChanges) {
    chunkMicrophone();
    const auto first = MicrophoneTimelineMaterializer::url(package, manifest, {}, {}, ids);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->parent_path(), package / "derived");
    EXPECT_EQ(first->filename().string().size(), std::string("microphone-timeline-0123456789abcdef.m4a").size());
    const auto written = std::filesystem::last_write_time(*first);
    // The whole take, decoded: 2 s of the tone.
    const std::vector<float> decoded = AudioMixBuilderLive::readTrack(CompositionTrack::wholeFile(*first), 0, 2);
    EXPECT_NEAR(peak(decoded, 0.2, 1.8), 0.25, 0.05);

    EXPECT_EQ(MicrophoneTimelineMaterializer::url(package, manifest, {}, {}, ids), first);
    EXPECT_EQ(std::filesystem::last_write_time(*first), written);  // reused, not exported again

    // A silenced range is another file; the first one stays.
    const TrackMediaEdit silence{"S", MediaTrackRole::microphone, {0.5, 1.5}, std::nullopt, std::nullopt};
    const auto edited = MicrophoneTimelineMaterializer::url(package, manifest, {silence}, {}, ids);
    ASSERT_TRUE(edited);
    EXPECT_NE(*edited, *first);
    EXPECT_TRUE(std::filesystem::exists(*first));
    const std::vector<float> quiet = AudioMixBuilderLive::readTrack(CompositionTrack::wholeFile(*edited), 0, 2);
    EXPECT_LT(peak(quiet, 0.6, 1.4), 0.01);

    // project.json rewritten later: built again under the same name.
    std::filesystem::last_write_time(package / "project.json", written + std::chrono::seconds(2));
    EXPECT_EQ(MicrophoneTimelineMaterializer::url(package, manifest, {}, {}, ids), first);
    EXPECT_GT(std::filesystem::last_write_time(*first), written);
}

TEST_F(DerivedMicrophone, AStaleFileIsNeverReturnedWhenItCannotBeReplaced) {
    chunkMicrophone();
    // Something that cannot be replaced stands where the file goes, older than project.json.
    const std::filesystem::path output = package / "derived" / MicrophoneTimelineMaterializer::fileName({}, {});
    std::filesystem::create_directories(output / "blocker");
    std::filesystem::last_write_time(output, std::filesystem::last_write_time(package / "project.json") -
                                                 std::chrono::seconds(10));
    EXPECT_THROW(MicrophoneTimelineMaterializer::url(package, manifest, {}, {}, ids), std::filesystem::filesystem_error);
    // No temporary file is left behind.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(package / "derived")) files += entry.is_regular_file();
    EXPECT_EQ(files, 0);
}

}  // namespace
}  // namespace brivel
