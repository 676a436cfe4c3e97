#pragma once
// The microphone samples of one segment and their reduction to one normalised
// peak per bar of the waveform lane.

#include <cstdint>
#include <span>
#include <vector>

namespace brivel {

struct WaveformPlan {
    // Half-open range of sample indices.
    struct SampleRange {
        std::int64_t lower = 0;
        std::int64_t upper = 0;

        std::int64_t count() const { return upper - lower; }
        bool operator==(const SampleRange&) const = default;
    };

    // bucketCount peaks (largest magnitude of the samples each bucket covers), divided
    // by the loudest so that it is 1; all zeros for silence or no samples. Non-finite
    // samples are ignored. Nothing for a bucket count below 1.
    static std::vector<float> buckets(std::span<const float> samples, int bucketCount);

    // The samples between two source times, with sample index (t + micLeadIn) * sampleRate,
    // clipped to the file: floor of the start, ceiling of the end. Empty when there are no
    // samples, the rate is not positive or the span is empty.
    static SampleRange sampleRange(double sessionStart, double sessionEnd, double micLeadIn, double sampleRate,
                                   std::int64_t totalSamples);
};

}  // namespace brivel
