/*
 * Tests MediaDurationProbe on real media made once per suite and on broken files written by hand.
 * Playable files must give their durations within 0.05 s, and an audio file with no frames must
 * give zero. Missing, cut-off, garbage or empty files must give no value. contents() must report
 * picture and sound for each allowed set of containers. A name shaped like a protocol must still
 * be read as a local file, and sixteen threads probing at once must each get the right answer.
 */
#include "Project/MediaDurationProbe.h"

#include "TestSupport.h"

#include <thread>
#include <vector>

namespace brivel {
namespace {

using testing::ScratchFolder;
using testing::readWholeFile;
using testing::runFfmpeg;
using testing::writeWholeFile;

// Real media made once for the whole suite.
class MediaDurationProbeTest : public testing::SharedMediaTest {
protected:
    static void SetUpTestSuite() {
        SharedMediaTest::SetUpTestSuite();
        // One ffmpeg run for all files: starting ffmpeg costs more than encoding them.
        const auto quoted = [](const char* name) { return std::string(" '").append(file(name).string()).append("'"); };
        // Five generated inputs feed five outputs: input 0 gives the 5 s screen.mp4, input 1 the
        // 2.5 s mic.m4a, input 2 an AAC file with zero audio frames, and input 3 the 2 s
        // other.mkv. The trailing "-map 4:a" has no file of its own here, so the path passed to
        // runFfmpeg below receives the 1.5 s sine as voice.wav.
        const std::string arguments =
            std::string("-f lavfi -i testsrc=size=160x120:rate=30:duration=5 ") +
            "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2.5 -t 0.1 -f lavfi -i anullsrc=r=48000 " +
            "-f lavfi -i testsrc=size=160x120:rate=30:duration=2 -f lavfi -i sine=sample_rate=48000:duration=1.5 " +
            "-map 0:v -c:v libx264 -pix_fmt yuv420p" + quoted("screen.mp4") +
            " -map 1:a -c:a aac -b:a 128k" + quoted("mic.m4a") +
            " -map 2:a -frames:a 0 -c:a aac" + quoted("empty.m4a") +
            " -map 3:v -c:v libx264" + quoted("other.mkv") + " -map 4:a";
        ASSERT_TRUE(runFfmpeg(arguments, file("voice.wav")));
        // A chunk cut off mid-write: the index (moov) at the end never made it to disk.
        const std::string whole = readWholeFile(file("screen.mp4"));
        writeWholeFile(file("truncated.mp4"), whole.substr(0, whole.size() / 2));
        // These three files carry media extensions but hold plain text, 4096 zero bytes and
        // nothing at all; each must give no duration.
        writeWholeFile(file("notes.mp4"), std::string("this is not a video file\n", 25));
        writeWholeFile(file("zeros.m4a"), std::string(4096, '\0'));
        writeWholeFile(file("nothing.mp4"), "");
    }
    // Joins a name onto the suite's shared media folder; the name need not exist, which the
    // missing-file cases rely on.
    static std::filesystem::path file(const char* name) { return media->path() / name; }
};

TEST_F(MediaDurationProbeTest, RealFilesGiveTheirDurations) {
    struct Case { const char* name; double seconds; };
    const Case cases[] = {
        {"screen.mp4", 5.0}, {"mic.m4a", 2.5}, {"other.mkv", 2.0}, {"voice.wav", 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto seconds = MediaDurationProbe::duration(file(c.name));
        ASSERT_TRUE(seconds.has_value());
        EXPECT_NEAR(*seconds, c.seconds, 0.05);
    }
    // A stream with no frames is a readable file, so it gives 0.0 and not an empty value; the two
    // results must stay distinct.
    EXPECT_EQ(MediaDurationProbe::duration(file("empty.m4a")), std::optional<double>(0.0));
}

TEST_F(MediaDurationProbeTest, AnythingElseGivesNoDuration) {
    // The empty name resolves to the media folder itself, a directory, which must also give no
    // value.
    for (const char* name : {"missing.mp4", "truncated.mp4", "notes.mp4", "zeros.m4a", "nothing.mp4", ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(MediaDurationProbe::duration(file(name)), std::nullopt);
    }
}

TEST_F(MediaDurationProbeTest, ContentsSayWhatEachFileHolds) {
    struct Case {
        const char* name;
        PackageMedia::Containers containers;
        bool picture, sound;
        std::optional<double> seconds;
    };
    using enum PackageMedia::Containers;
    // The same voice.wav gives sound and 1.5 s under the sound set but nothing under movies, so
    // the container set limits which formats are opened at all.
    const Case cases[] = {
        {"screen.mp4", movies, true, false, 5.0},  {"mic.m4a", movies, false, true, 2.5},
        {"other.mkv", movies, true, false, 2.0},   {"voice.wav", sound, false, true, 1.5},
        {"voice.wav", movies, false, false, {}},   {"truncated.mp4", movies, false, false, {}},
        {"notes.mp4", movies, false, false, {}},   {"missing.mp4", movies, false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaDurationProbe::Contents contents = MediaDurationProbe::contents(file(c.name), c.containers);
        EXPECT_EQ(contents.picture, c.picture);
        EXPECT_EQ(contents.sound, c.sound);
        ASSERT_EQ(contents.duration.has_value(), c.seconds.has_value());
        if (c.seconds) EXPECT_NEAR(*contents.duration, *c.seconds, 0.05);
    }
}

TEST_F(MediaDurationProbeTest, FileNamesNeverSelectAProtocol) {
    // A package may name its files anything; the probe reads them as local files only.
    std::filesystem::copy_file(file("mic.m4a"), file("concat:mic.m4a"));
    // The copied file must still give mic.m4a's 2.5 s, and the address-shaped path below must give
    // no value instead of a network read.
    const auto mic = MediaDurationProbe::duration(file("concat:mic.m4a"));
    ASSERT_TRUE(mic.has_value());
    EXPECT_NEAR(*mic, 2.5, 0.05);
    EXPECT_EQ(MediaDurationProbe::duration("http://127.0.0.1:9/x.mp4"), std::nullopt);
}

TEST_F(MediaDurationProbeTest, ManyFilesAtOnce) {
    std::vector<std::optional<double>> results(16);
    {
        // The jthreads join when this block ends, so every result is written before the checks
        // below read them.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < results.size(); ++i)
            threads.emplace_back([&, i] { results[i] = MediaDurationProbe::duration(file(i % 2 ? "mic.m4a" : "truncated.mp4")); });
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        // Odd indexes probed mic.m4a and must succeed; even ones probed the truncated file and
        // must fail, so no thread's failure leaks into another's answer.
        EXPECT_EQ(results[i].has_value(), i % 2 == 1);
    }
}

}  // namespace
}  // namespace brivel
