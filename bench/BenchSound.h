#pragma once
// Sound the speech benchmarks feed our code and its reference: the same
// speech-like signal in every run.

#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <vector>

namespace brivel::bench {

// Mono speech-like material at `rate`: voiced stretches of 0.3 to 4 s (a 90-300 Hz tone
// with noise, crossing zero often enough to make many short quiet runs) between pauses
// of 0.1 to 2.5 s of low room noise.
inline std::vector<float> speechLikeSignal(double seconds, double rate) {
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

}  // namespace brivel::bench
