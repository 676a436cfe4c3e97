// The microphone envelope: bucket count and placement, a long file read in parts.
#include "Playback/MicSampleReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace brivel {
namespace {

// A mono 32-bit float PCM file of `samples` at `rate`, in a QuickTime container (lossless).
void writeWav(const std::filesystem::path& file, const std::vector<float>& samples, int rate) {
    const std::filesystem::path wav = file.string() + ".wav";
    {
    std::ofstream out(wav, std::ios::binary);
    const auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 4);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(3);  // IEEE float
    u16(1);
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate * 4));
    u16(4);
    u16(32);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
    }
    const std::string command = "ffmpeg -loglevel error -y -i '" + wav.string() + "' -c:a pcm_f32le -f mov '" +
                                file.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
}

TEST(MicSampleReader, BucketsFollowTheFileLengthAndKeepTheLoudestSample) {
    QTemporaryDir folder;
    const std::filesystem::path dir = folder.path().toStdString();
    struct Case { double seconds; std::size_t buckets; };
    for (const Case& c : {Case{3.0, 100}, {0.01, 1}, {0.02, 1}, {0.05, 2}}) {
        writeWav(dir / "len.mov", std::vector<float>(static_cast<std::size_t>(c.seconds * 48000), 0.1f), 48000);
        EXPECT_EQ(MicSampleReader::readSamples(dir / "len.mov").size(), c.buckets) << c.seconds;
    }
    // 1.5 s at 48 kHz: 50 buckets of 1440 samples; sample 1439 in bucket 0, 1440 in bucket 1.
    std::vector<float> samples(72000, 0.0f);
    samples[1439] = -0.8f;
    samples[1000] = 0.5f;
    samples[1440] = 0.25f;
    writeWav(dir / "peaks.mov", samples, 48000);
    const std::vector<float> envelope = MicSampleReader::readSamples(dir / "peaks.mov");
    ASSERT_EQ(envelope.size(), 50u);
    EXPECT_FLOAT_EQ(envelope[0], 0.8f);
    EXPECT_FLOAT_EQ(envelope[1], 0.25f);
    EXPECT_FLOAT_EQ(envelope[2], 0.0f);
}

// A long file is read in parts side by side: every sample still lands in the bucket that one
// reading in order gives it, at the parts' seams and past the declared length too.
TEST(MicSampleReader, ALongFileReadInPartsPlacesEverySampleAsOneReadingDoes) {
    QTemporaryDir folder;
    const std::filesystem::path dir = folder.path().toStdString();
    constexpr int rate = 8000;
    const auto count = static_cast<std::size_t>(rate * MicSampleReader::minimumPartSeconds * 4.5);
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) samples[i] = 0.2f + 0.5f * static_cast<float>((i * 7919) % 1000) / 1000;
    for (std::size_t i = 1; i < 8; ++i) samples[count * i / 8] = samples[count * i / 8 - 1] = -0.99f;  // about the seams
    writeWav(dir / "long.mov", samples, rate);
    const std::vector<float> envelope = MicSampleReader::readSamples(dir / "long.mov");
    const auto buckets = static_cast<std::int64_t>(std::llround(count / double(rate) * MicSampleReader::samplesPerSecond));
    std::vector<float> expected(static_cast<std::size_t>(buckets), 0.0f);
    for (std::size_t n = 0; n < count; ++n) {
        const auto b = std::min<std::int64_t>(static_cast<std::int64_t>(n) * buckets / static_cast<std::int64_t>(count), buckets - 1);
        expected[static_cast<std::size_t>(b)] = std::max(expected[static_cast<std::size_t>(b)], std::abs(samples[n]));
    }
    ASSERT_EQ(envelope.size(), expected.size());
    for (std::size_t b = 0; b < expected.size(); ++b) ASSERT_FLOAT_EQ(envelope[b], expected[b]) << "bucket " << b;

    // Compressed sound (AAC, with its priming and packets): a steady tone stays steady across the seams.
    const std::filesystem::path aac = dir / "tone.m4a";
    const std::string command = "ffmpeg -loglevel error -y -f lavfi -i \"sine=frequency=440:sample_rate=48000:duration=" +
                                std::to_string(static_cast<int>(MicSampleReader::minimumPartSeconds * 2.5)) +
                                "\" -af volume=0.5 -ac 1 -c:a aac '" + aac.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::vector<float> tone = MicSampleReader::readSamples(aac);
    ASSERT_GE(tone.size(), 4000u);
    for (std::size_t b = 1; b + 1 < tone.size(); ++b) ASSERT_NEAR(tone[b], tone[1], 0.03) << "bucket " << b;
}

}  // namespace
}  // namespace brivel
