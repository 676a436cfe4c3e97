/*
 * Reduces a span of microphone samples to normalised per-bar peaks, and maps a span of session
 * times to the sample indices that cover it.
 */
#include "WaveformPlan.h"

#include <cmath>

namespace brivel {

std::vector<float> WaveformPlan::buckets(std::span<const float> samples, int bucketCount) {
    if (bucketCount <= 0) return {};
    std::vector<float> result(static_cast<std::size_t>(bucketCount), 0.0f);
    const auto n = static_cast<std::int64_t>(samples.size());
    if (n == 0) return result;

    float loudest = 0;
    for (std::int64_t i = 0; i < bucketCount; ++i) {
        // Integer division splits the n samples as evenly as it can. For n = 10 over 4 buckets the
        // ranges are 0-2, 2-5, 5-7 and 7-10. With more buckets than samples, some buckets are
        // empty and stay 0.
        const std::int64_t from = n * i / bucketCount;
        const std::int64_t to = n * (i + 1) / bucketCount;
        float peak = 0;
        for (std::int64_t k = from; k < to; ++k) {
            const float magnitude = std::fabs(samples[static_cast<std::size_t>(k)]);
            if (std::isfinite(magnitude) && magnitude > peak) peak = magnitude;
        }
        result[static_cast<std::size_t>(i)] = peak;
        if (peak > loudest) loudest = peak;
    }
    // This is skipped when every peak is 0, so there is no division by zero.
    if (loudest > 0) {
        for (float& v : result) v /= loudest;
    }
    return result;
}

WaveformPlan::SampleRange WaveformPlan::sampleRange(double sessionStart, double sessionEnd, double micLeadIn,
                                                    double sampleRate, std::int64_t totalSamples) {
    if (totalSamples <= 0 || !(sampleRate > 0) || !(sessionStart < sessionEnd)) return {};
    const auto total = static_cast<double>(totalSamples);
    // Clipped in floating point before the conversion, so that no value is out of range.
    const auto clip = [total](double index, double lowest) {
        if (!(index >= lowest)) return lowest;  // NaN too
        return index > total ? total : index;
    };
    const auto positive = [](double t) { return t > 0 ? t : 0.0; };
    // Negative times clamp to 0. With start 1.0, end 2.0 and a lead-in of 0.25 at 48000 Hz, the
    // range is 60000 to 108000, then clipped to totalSamples.
    const double lower = clip(std::floor(positive(sessionStart + micLeadIn) * sampleRate), 0);
    // Clipping the upper bound at lower keeps count() from going negative.
    const double upper = clip(std::ceil(positive(sessionEnd + micLeadIn) * sampleRate), lower);
    return {static_cast<std::int64_t>(lower), static_cast<std::int64_t>(upper)};
}

}  // namespace brivel
