// `brivel-tool export` on a desktop whose locale writes decimals with a comma: the tool adopts
// the environment's locale (its Qt start-up does), and a sped-up segment's sound still exports.

#include "EditModel/EditState.h"
#include "Project/ProjectStore.h"
#include "Project/tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace brivel {
namespace {

using testing::readWholeFile;
using testing::runFfmpeg;
using testing::ScratchFolder;

// The first audio stream of `file` decoded to mono 48 kHz floats by the ffmpeg command.
std::vector<float> decodedSound(const std::filesystem::path& file) {
    const std::string command = "ffmpeg -nostdin -v error -i '" + file.string() + "' -map 0:a:0 -f f32le -ac 1 -ar 48000 -";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::vector<float> samples;
    float block[4096];
    while (pipe) {
        const std::size_t read = std::fread(block, sizeof(float), 4096, pipe.get());
        if (read == 0) break;
        samples.insert(samples.end(), block, block + read);
    }
    return samples;
}

// Rising zero crossings per second: the pitch of a pure tone.
double toneFrequency(const std::vector<float>& samples) {
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) crossings += samples[i - 1] < 0 && samples[i] >= 0;
    return crossings * 48000.0 / double(samples.size());
}

class ExportUnderLocale : public ::testing::TestWithParam<const char*> {};

TEST_P(ExportUnderLocale, SpedUpSegmentKeepsItsSound) {
    ScratchFolder scratch;
    const std::filesystem::path package = scratch / "take.brivelproj";
    std::filesystem::create_directories(package / "media");
    ASSERT_TRUE(runFfmpeg("-f lavfi -i testsrc=size=160x120:rate=30 -t 3 -c:v libx264 -pix_fmt yuv420p",
                          package / "media/screen-0.mp4"));
    ASSERT_TRUE(runFfmpeg("-f lavfi -i sine=frequency=440:sample_rate=48000 -t 3 -c:a aac", package / "media/mic-0.m4a"));
    ProjectManifest manifest = ProjectManifest::standard(3, 160, 120, 30, false, true, false, "2026-12-12T03:00:00Z", 100,
                                                         std::nullopt, 100, 100, {}, RecordingMode::screen, std::nullopt);
    manifest.mediaTracks = {
        {MediaTrackRole::screen, {{"media/screen-0.mp4", 0, 0, 3, 3, MediaChunkState::sealed}}},
        {MediaTrackRole::microphone, {{"media/mic-0.m4a", 0, 0, 3, 3, MediaChunkState::sealed}}},
    };
    EditState edit = EditState::initial(3, "2026-12-12T03:00:00Z", std::nullopt, std::nullopt, std::nullopt);
    edit.segments = {EditSegment("a", 0, 3, 1.5, false)};  // 3 s of source play in 2 s
    const ProjectStore store;
    store.saveManifest(manifest, package);
    store.saveEditState(edit, package);

    const std::string locale = GetParam();
    const std::filesystem::path output = scratch / "out.mp4";
    const std::filesystem::path errors = scratch / "export.err";
    const std::string command = "env LC_ALL=" + locale + " LANG=" + locale + " QT_QPA_PLATFORM=offscreen '" +
                                BRIVEL_TOOL_PATH + "' export '" + package.string() + "' '" + output.string() +
                                "' >/dev/null 2>'" + errors.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << readWholeFile(errors);

    const std::vector<float> sound = decodedSound(output);
    EXPECT_NEAR(double(sound.size()) / 48000, 2.0, 0.05);
    double sum = 0;
    for (float s : sound) sum += double(s) * s;
    EXPECT_GT(std::sqrt(sum / double(std::max<std::size_t>(sound.size(), 1))), 0.1) << "the sped-up segment is silent";
    // The stretched tone's joins add a few crossings; played faster by resampling it would read 660 Hz.
    EXPECT_NEAR(toneFrequency(sound), 440, 44) << "the tempo change must keep the pitch";
}

INSTANTIATE_TEST_SUITE_P(CommaDecimalDesktops, ExportUnderLocale,
                         ::testing::Values("ru_RU.UTF-8", "de_DE.UTF-8", "C.UTF-8"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name) if (c == '.' || c == '-') c = '_';
                             return name;
                         });

}  // namespace
}  // namespace brivel
