// Silence detection over one hour of a 48 kHz microphone signal, the size of a
// long take at full rate. The reference pass only tests every sample against the
// threshold and counts the silent ones: the least any detector has to do.
//
// Usage: silence_bench [seconds]   (default 3600)

#include "EditModel/SilenceDetector.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Speech-like material: voiced stretches of 0.3 to 4 s (a 90-300 Hz tone with noise,
// crossing zero often enough to make many short quiet runs) between pauses of
// 0.1 to 2.5 s of low room noise.
std::vector<float> speechLikeSignal(double seconds, double rate) {
    std::vector<float> samples(static_cast<std::size_t>(seconds * rate));
    std::mt19937 random(20261212);
    std::uniform_real_distribution<double> voiced(0.3, 4.0), pause(0.1, 2.5), pitch(90, 300);
    std::normal_distribution<float> hiss(0.0f, 0.01f);
    std::size_t i = 0;
    bool talking = true;
    while (i < samples.size()) {
        const auto length = static_cast<std::size_t>((talking ? voiced(random) : pause(random)) * rate);
        const double hz = pitch(random);
        for (std::size_t k = 0; k < length && i < samples.size(); ++k, ++i) {
            const double phase = 2 * std::numbers::pi * hz * static_cast<double>(k) / rate;
            samples[i] = (talking ? static_cast<float>(0.4 * std::sin(phase)) : 0.0f) + hiss(random);
        }
        talking = !talking;
    }
    return samples;
}

template <class F>
double bestSeconds(int runs, F&& work) {
    double best = 1e30;
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        work();
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        if (took < best) best = took;
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3600;
    constexpr double rate = 48000;
    const brivel::SilenceDetector::Settings settings{0.06f, 0.8, 0.12};  // the cuts inspector's

    std::printf("generating %.0f s of 48 kHz speech-like signal...\n", seconds);
    const std::vector<float> samples = speechLikeSignal(seconds, rate);

    std::size_t silences = 0;
    const double detector = bestSeconds(3, [&] {
        silences = brivel::SilenceDetector::ranges(samples, rate, 0.0, seconds, settings).size();
    });
    std::size_t quietSamples = 0;
    const double reference = bestSeconds(3, [&] {
        std::size_t quiet = 0;
        for (const float s : samples) quiet += std::fabs(s) < settings.threshold;
        quietSamples = quiet;
    });

    const double count = static_cast<double>(samples.size());
    std::printf("samples:            %zu (%.0f s at 48 kHz)\n", samples.size(), seconds);
    std::printf("silences found:     %zu (%zu quiet samples)\n", silences, quietSamples);
    std::printf("silence detection:  %.3f s, %.1f M samples/s\n", detector, count / detector / 1e6);
    std::printf("reference pass:     %.3f s, %.1f M samples/s (threshold test and count only)\n", reference,
                count / reference / 1e6);
    std::printf("ratio detection / reference: %.2f\n", detector / reference);
    return detector < 1.0 ? 0 : 1;
}
