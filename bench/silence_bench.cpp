// Silence detection over one hour of a 48 kHz microphone signal, the size of a
// long take at full rate. The reference pass only tests every sample against the
// threshold and counts the silent ones: the least any detector has to do.
//
// Usage: silence_bench [seconds]   (default 3600)

#include "BenchSound.h"
#include "BenchTiming.h"
#include "EditModel/SilenceDetector.h"
#include "Foundation/NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using brivel::bench::bestSeconds;
using brivel::bench::speechLikeSignal;

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? brivel::NumberFormat::parse(argv[1]).value_or(3600) : 3600;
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
