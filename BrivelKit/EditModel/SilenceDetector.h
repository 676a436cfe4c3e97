#pragma once
// Silent stretches of a recording, in source seconds, ordered by start: from the
// microphone's samples, or as the gaps between spoken ranges of a transcript.

#include "TimeRange.h"

#include <span>
#include <vector>

namespace brivel {

struct SilenceDetector {
    struct Settings {
        float threshold = 0;     // a sample whose magnitude is below it is silent
        double minDuration = 0;  // shortest silence reported, before padding, seconds
        double edgePadding = 0;  // left untouched at each end of a silence, seconds

        bool operator==(const Settings&) const = default;
    };

    // Sample i lies at i / sampleRate - micLeadIn source seconds (the microphone file starts
    // micLeadIn before source time 0). A NaN sample counts as loud. Results are padded and
    // cut to 0...duration.
    static std::vector<TimeRange> ranges(std::span<const float> samples, double sampleRate, double micLeadIn,
                                         double duration, const Settings& settings);

    // The gaps of at least minDuration between (and around) the speech ranges, padded.
    // Without a usable speech range nothing is reported. The threshold plays no part.
    static std::vector<TimeRange> ranges(const std::vector<TimeRange>& speechRanges, double duration,
                                         const Settings& settings);
};

}  // namespace brivel
