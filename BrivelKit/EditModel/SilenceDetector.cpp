/*
 * Finds silences in two ways that share one output step. The sample path scans for runs of samples
 * below the threshold, maps their indices to source seconds and filters the runs by length. The
 * transcript path clamps and merges the speech ranges and takes the gaps between them. Both hand
 * each candidate to reportPadded, which shrinks it by the padding, clips it to the take and drops
 * it if nothing is left.
 */
#include "SilenceDetector.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace brivel {

namespace {

// NaN-propagating bounds: a NaN operand gives NaN, which no later comparison accepts.
double atLeast(double value, double bound) {
    // A NaN operand returns NaN, so the later start < end test fails and the range is dropped.
    if (std::isnan(value) || std::isnan(bound)) return NAN;
    return value < bound ? bound : value;
}
double atMost(double value, double bound) {
    if (std::isnan(value) || std::isnan(bound)) return NAN;
    return value > bound ? bound : value;
}

// fabs(NaN) < threshold is false, so a NaN sample counts as loud.
bool silent(float sample, float threshold) { return std::fabs(sample) < threshold; }

// Index of the first sample at or after `from` whose silence is `wanted`, or `count`.
// Whole blocks are tested first: long quiet or loud stretches are the common case.
std::size_t nextWhere(const float* samples, std::size_t from, std::size_t count, float threshold, bool wanted) {
    constexpr std::size_t block = 16;
    std::size_t i = from;
    while (i + block <= count) {
        int hits = 0;
        for (std::size_t k = 0; k < block; ++k) hits += silent(samples[i + k], threshold) == wanted;
        // Any sample in the block that matches wanted stops the fast skip. The per-sample loop
        // below then finds its exact index.
        if (hits != 0) break;
        i += block;
    }
    while (i < count && silent(samples[i], threshold) != wanted) ++i;
    return i;
}

// Calls onRun(i, j) for every maximal run of silent samples [i, j), in order.
template <class OnRun>
void silentIndexRuns(std::span<const float> samples, float threshold, OnRun&& onRun) {
    const std::size_t count = samples.size();
    std::size_t i = nextWhere(samples.data(), 0, count, threshold, true);
    while (i < count) {
        // Sample i is silent, so the search for the run's end starts at i + 1. j is the first loud
        // sample, or count when none is left.
        const std::size_t j = nextWhere(samples.data(), i + 1, count, threshold, false);
        onRun(i, j);
        if (j >= count) return;
        // Sample j is loud, so the search for the next silence starts after it.
        i = nextWhere(samples.data(), j + 1, count, threshold, true);
    }
}

// [from + padding, to - padding] cut to 0...duration, when it is not empty.
void reportPadded(double from, double to, double duration, double padding, std::vector<TimeRange>& out) {
    const double start = atLeast(from + padding, 0);
    const double end = atMost(to - padding, duration);
    if (start < end) out.push_back({start, end});
}

}  // namespace

std::vector<TimeRange> SilenceDetector::ranges(std::span<const float> samples, double sampleRate, double micLeadIn,
                                               double duration, const Settings& settings) {
    std::vector<TimeRange> result;
    if (samples.empty() || !(sampleRate > 0) || !(duration > 0)) return result;
    silentIndexRuns(samples, settings.threshold, [&](std::size_t i, std::size_t j) {
        // Example: at 48000 Hz with micLeadIn 0.5, index 48000 maps to 1 - 0.5 = 0.5 source
        // seconds.
        const double start = static_cast<double>(i) / sampleRate - micLeadIn;
        const double end = static_cast<double>(j) / sampleRate - micLeadIn;
        // Length is tested before padding. A 1 s silence with minDuration 1 and padding 0.2 passes
        // and is reported as 0.6 s.
        if (end - start < settings.minDuration) return;
        reportPadded(start, end, duration, settings.edgePadding, result);
    });
    return result;
}

std::vector<TimeRange> SilenceDetector::ranges(const std::vector<TimeRange>& speechRanges, double duration,
                                               const Settings& settings) {
    std::vector<TimeRange> result;
    if (!std::isfinite(duration) || !(duration > 0)) return result;

    std::vector<TimeRange> speech;
    for (const TimeRange& r : speechRanges) {
        if (!std::isfinite(r.start) || !std::isfinite(r.end)) continue;
        // Clamping to the take keeps the gaps inside 0...duration.
        const TimeRange clamped{std::clamp(r.start, 0.0, duration), std::clamp(r.end, 0.0, duration)};
        if (clamped.end > clamped.start) speech.push_back(clamped);
    }
    if (speech.empty()) return result;
    std::sort(speech.begin(), speech.end(), [](const TimeRange& a, const TimeRange& b) {
        return a.start < b.start || (a.start == b.start && a.end < b.end);
    });
    std::vector<TimeRange> merged;
    for (const TimeRange& r : speech) {
        // The <= merges touching ranges, so no zero-length gap appears between them.
        if (!merged.empty() && r.start <= merged.back().end) {
            merged.back().end = std::max(merged.back().end, r.end);
        } else {
            merged.push_back(r);
        }
    }

    double cursor = 0;
    for (const TimeRange& r : merged) {
        // Example: duration 10, minDuration 1 and speech [1,3], [2,4], [7,8] merge to [1,4] and
        // [7,8]. Before padding, the gaps are [0,1], [4,7] and [8,10].
        if (r.start - cursor >= settings.minDuration) reportPadded(cursor, r.start, duration, settings.edgePadding, result);
        cursor = std::max(cursor, r.end);
    }
    if (duration - cursor >= settings.minDuration) reportPadded(cursor, duration, duration, settings.edgePadding, result);
    return result;
}

}  // namespace brivel
