// The tempo module: opened at the first change of tempo, not before; where it cannot be opened a
// change of tempo fails as the writer's error and says why in the log, while a speed of 1 needs
// no module. Each case runs in a process of its own (the module is opened once per process).
#include "RenderEngine/AudioMixBuilderLive.h"
#include "RenderEngine/RenderError.h"
#include "RenderEngine/ModuleLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace brivel {
namespace {

bool mapped(const char* library) {
    std::ifstream maps("/proc/self/maps");
    const std::string text{std::istreambuf_iterator<char>(maps), std::istreambuf_iterator<char>()};
    return text.find(library) != std::string::npos;
}

// A second of a 440 Hz tone, interleaved stereo at 48 kHz.
std::vector<float> tone() {
    std::vector<float> samples(2 * 48000);
    for (std::size_t i = 0; i < 48000; ++i)
        samples[2 * i] = samples[2 * i + 1] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 440 * double(i) / 48000));
    return samples;
}

class TempoModuleTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(TempoModuleTest, OpensAtTheFirstChangeOfTempo) {
    EXPECT_EXIT(
        {
            if (mapped("libavfilter") || mapped("libbrivel-tempo")) std::_Exit(2);
            const std::vector<float> same = AudioMixBuilderLive::changeTempo(tone(), 1);
            if (same != tone() || mapped("libavfilter")) std::_Exit(3);
            const std::vector<float> faster = AudioMixBuilderLive::changeTempo(tone(), 2);
            std::_Exit(faster.size() == 48000 && mapped("libavfilter") && !ModuleLoader<TempoModule>::failure() ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(TempoModuleTest, WithoutTheModuleAChangeOfTempoFailsAndSaysWhy) {
    EXPECT_EXIT(
        {
            setenv("BRIVEL_TEMPO_MODULE", "/nonexistent/libbrivel-tempo.so", 1);
            if (AudioMixBuilderLive::changeTempo(tone(), 1).size() != tone().size()) std::_Exit(2);
            try {
                AudioMixBuilderLive::changeTempo(tone(), 1.5);
                std::_Exit(3);
            } catch (const RenderError&) {
            }
            const auto failure = ModuleLoader<TempoModule>::failure();
            std::_Exit(failure && failure->find("/nonexistent/libbrivel-tempo.so: no such file") != std::string::npos &&
                               !mapped("libavfilter")
                           ? 0
                           : 4);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace brivel
