// Transcription of a 60-second microphone clip through our speech engine, against
// whisper.cpp's own command-line example built from the same source, with the same
// generated model, thread count and decoding settings, in the same run. Both sides
// load the model, read the clip, compute the mel spectrogram, encode, decode and
// produce token timestamps; the reference also starts a process, ours also builds
// the cleaned transcript.
//
// Usage: transcription_bench [seconds] [runs] [compute]
//   default 60 s, best of 3, the engine's default compute option; compute is one of
//   cpuOnly, cpuAndGPU, cpuAndNeuralEngine, all (it sets the thread count of both sides).

#include "BenchSound.h"
#include "BenchTiming.h"
#include "Foundation/NumberFormat.h"
#include "Transcription/ModelLocation.h"
#include "Transcription/SpeechEngineLive.h"
#include "WhisperTestModel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using brivel::bench::bestSeconds;

// Speech-like 16 kHz mono 16-bit PCM.
void writeClip(const fs::path& file, double seconds) {
    const int rate = 16000;
    const std::vector<float> signal = brivel::bench::speechLikeSignal(seconds, rate);
    std::vector<std::int16_t> samples(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i)
        samples[i] = static_cast<std::int16_t>(std::lround(std::clamp(signal[i], -1.0f, 1.0f) * 32767));
    std::ofstream out(file, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
    out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(1), u32(rate),
        u32(rate * 2), u16(2), u16(16), out.write("data", 4), u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

}  // namespace

int main(int argc, char** argv) {
    // whisper.cpp's OpenMP threads spin while they wait: on a busy machine both sides would
    // mostly measure the scheduler. The policy is read once at process start, so the bench
    // restarts itself with passive waiting, which the reference command then inherits.
    if (!std::getenv("OMP_WAIT_POLICY")) {
        ::setenv("OMP_WAIT_POLICY", "PASSIVE", 1);
        ::execv("/proc/self/exe", argv);
    }
    const double seconds = argc > 1 ? brivel::NumberFormat::parse(argv[1]).value_or(60) : 60;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    const fs::path folder = fs::temp_directory_path() / ("brivel-transcription-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path model = folder / "ggml-bench.bin";
    const fs::path clip = folder / "clip.wav";
    brivel::testing::WhisperTestModel::write(model);
    writeClip(clip, seconds);

    brivel::SpeechComputeOptions options = brivel::SpeechEngineLive::defaultComputeOptions();
    if (argc > 3) {
        const auto units = brivel::ComputeUnits::fromRawValue(argv[3]);
        if (!units) {
            std::fprintf(stderr, "transcription_bench: unknown compute option \"%s\"\n", argv[3]);
            return 2;
        }
        options = {*units, *units, *units};
    }
    const int threads = brivel::ComputeUnits::threads(options.encoderUnits, std::thread::hardware_concurrency());
    brivel::SpeechEngineLive engine("bench", folder, std::nullopt, options, std::make_shared<brivel::ClockLive>(),
                                    nullptr, model);

    std::size_t segments = 0;
    const double ours = bestSeconds(runs, [&] { segments = engine.transcribe(clip, "auto", {}).segments.size(); });

    // The same settings on the command line: greedy with 5 candidates, temperature fallback
    // 0.2, thresholds 2.4 / -1.0 / 0.6, language detection, token timestamps (full JSON).
    const std::string command = std::string("'") + BRIVEL_WHISPER_CLI + "' -np -ng -bs 1 -bo 5 -tpi 0.2 -et 2.4 "
                                "-lpt -1.0 -nth 0.6 -l auto -ojf -t " + std::to_string(threads) + " -m '" +
                                model.string() + "' -f '" + clip.string() + "' -of '" + (folder / "cli").string() +
                                "' >/dev/null 2>&1";
    int failures = 0;
    const double reference = bestSeconds(runs, [&] { failures += std::system(command.c_str()) != 0; });
    fs::remove_all(folder);
    if (failures) {
        std::fprintf(stderr, "transcription_bench: the reference command failed: %s\n", command.c_str());
        return 1;
    }
    std::printf("transcription of %.0f s (%zu segments), %d threads, OMP_WAIT_POLICY=%s, best of %d\n", seconds,
                segments, threads, std::getenv("OMP_WAIT_POLICY"), runs);
    std::printf("  ours (SpeechEngineLive):   %8.3f s\n", ours);
    std::printf("  whisper-cli, same source:  %8.3f s\n", reference);
    std::printf("  ratio ours / reference:    %8.3f   (goal <= 1.05)\n", ours / reference);
    return 0;
}
