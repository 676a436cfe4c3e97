// The speech engine on ggml's baseline x86-64 CPU backend (SSE2 only), as on a processor without
// AVX: this process registers that variant before the engine loads, so the engine keeps it. A
// process of its own, since the backends a process has loaded stay for its lifetime.
#include "Transcription/SpeechEngineLive.h"
#include "WhisperTestModel.h"

#include <ggml-backend.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <unistd.h>

namespace brivel {
namespace {

namespace fs = std::filesystem;

class FixedClock final : public Clock {
public:
    SystemTime now() const override { return SystemTime(std::chrono::seconds(1772357400)); }
};

// 8 s of a 300 Hz tone, 16 kHz mono 16-bit PCM.
void writeToneWav(const fs::path& file) {
    constexpr std::uint32_t rate = 16000, samples = rate * 8;
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4), u32(36 + samples * 2), out.write("WAVEfmt ", 8);
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    out.write("data", 4), u32(samples * 2);
    for (std::uint32_t i = 0; i < samples; ++i)
        u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 300 * i / rate))));
}

std::vector<std::string> cpuFeatures() {
    ggml_backend_dev_t cpu = ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU);
    if (!cpu) return {};
    ggml_backend_reg_t reg = ggml_backend_dev_backend_reg(cpu);
    auto features = reinterpret_cast<ggml_backend_get_features_t>(
        ggml_backend_reg_get_proc_address(reg, "ggml_backend_get_features"));
    std::vector<std::string> names;
    if (features)
        for (const ggml_backend_feature* f = features(reg); f && f->name; ++f)
            if (std::string(f->value) == "1") names.emplace_back(f->name);
    return names;
}

TEST(SpeechEngineOnTheBaselineBackend, TranscribesWithoutAvx) {
    ASSERT_NE(ggml_backend_load(BRIVEL_GGML_BASELINE_CPU_BACKEND), nullptr) << BRIVEL_GGML_BASELINE_CPU_BACKEND;

    const fs::path folder = fs::temp_directory_path() / ("brivel-speech-baseline-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    testing::WhisperTestModel::write(folder / "ggml-test.bin");
    writeToneWav(folder / "tone.wav");
    SpeechEngineLive live("test", folder / "downloads", std::nullopt,
                          {ComputeUnitsOption::cpuOnly, ComputeUnitsOption::cpuOnly, ComputeUnitsOption::cpuOnly},
                          std::make_shared<FixedClock>(), nullptr, folder / "ggml-test.bin");
    const Transcript t = live.transcribe(folder / "tone.wav", "auto", {});
    fs::remove_all(folder);

    // The one CPU backend is the baseline: no AVX family among the features it was built with.
    EXPECT_EQ(ggml_backend_reg_count(), 1u);
    for (const std::string& feature : cpuFeatures()) EXPECT_EQ(feature.find("AVX"), std::string::npos) << feature;
    EXPECT_EQ(std::string(ggml_backend_dev_name(ggml_backend_dev_by_type(GGML_BACKEND_DEVICE_TYPE_CPU))), "CPU");

    // The scripted decoder speaks its words in order, two per segment, as on the fast backend.
    const std::vector<std::string> words = testing::WhisperTestModel::scriptedWords();
    ASSERT_EQ(t.segments.size(), 4u);
    EXPECT_EQ(t.locale, "en");
    EXPECT_EQ(t.segments[0].text, words[0] + " " + words[1]);
    EXPECT_EQ(t.segments[3].text, words[6] + " " + words[7]);
}

}  // namespace
}  // namespace brivel
