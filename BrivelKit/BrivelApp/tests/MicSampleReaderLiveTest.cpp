// The waveform's reader on the GUI thread: one decode per file, failures remembered, and a
// reader that goes calls nobody back.
#include "Playback/PlaybackLive.h"
#include "BrivelApp/AppCore/BackgroundJobs.h"
#include "BrivelApp/Editor/MicSampleReaderLive.h"
#include "Foundation/NumberFormat.h"
#include "EventLoopWait.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace brivel {
namespace {

// `seconds` of a steady mono level at `rate`, as 32-bit float PCM in a QuickTime container.
void writeLevel(const std::filesystem::path& file, double level, int seconds, int rate) {
    const std::string command = "ffmpeg -loglevel error -y -f lavfi -i \"aevalsrc=" + NumberFormat::shortest(level) +
                                ":s=" + std::to_string(rate) + ":d=" + std::to_string(seconds) +
                                "\" -c:a pcm_f32le -f mov '" + file.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST(MicSampleReader, AReaderThatGoesMidDecodeStopsItAndCallsNobody) {
    QTemporaryDir folder;
    const std::filesystem::path dir = folder.path().toStdString();
    writeLevel(dir / "long.mov", 0.25, 600, 8000);
    bool answered = false;
    {
        MicSampleReaderLive reader{std::make_shared<PlaybackLive>()};
        reader.samples(dir / "long.mov", [&](const std::vector<float>&) { answered = true; });
    }  // returns at once, the decode still running
    ASSERT_TRUE(BackgroundJobs::waitForAll(10000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

TEST(MicSampleReader, OneDecodePerFileAndFailuresAreRemembered) {
    QTemporaryDir folder;
    const std::filesystem::path dir = folder.path().toStdString();
    writeLevel(dir / "a.mov", 0.5, 1, 48000);
    MicSampleReaderLive reader{std::make_shared<PlaybackLive>()};
    std::vector<std::vector<float>> answers;
    reader.samples(dir / "a.mov", [&](const std::vector<float>& e) { answers.push_back(e); });
    reader.samples(dir / "a.mov", [&](const std::vector<float>& e) { answers.push_back(e); });
    reader.samples(dir / "missing.mov", [&](const std::vector<float>& e) { answers.push_back(e); });
    ASSERT_TRUE(waitFor([&] { return answers.size() >= 3; }));
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(reader.decodesStarted(), 2);
    int empty = 0;
    for (const auto& answer : answers) empty += answer.empty();
    EXPECT_EQ(empty, 1);

    // Known now: answered at once, no new decode, even for the file that failed.
    bool answered = false;
    reader.samples(dir / "missing.mov", [&](const std::vector<float>& e) { answered = e.empty(); });
    EXPECT_TRUE(answered);
    EXPECT_EQ(reader.decodesStarted(), 2);
}

}  // namespace
}  // namespace brivel
