/*
 * Tests a word against edit segments by its midpoint, and turns selected words into padded, merged
 * ranges to cut.
 */
#include "WordCut.h"

#include <algorithm>

namespace brivel {

bool WordCut::isVisible(const TranscriptWord& word, const std::vector<EditSegment>& segments) {
    // Half-open test; e.g. word [1,1.5] has midpoint 1.25, which [1.25,3] contains and [0,1.25]
    // does not.
    const double midpoint = (word.start + word.end) * 0.5;
    return std::any_of(segments.begin(), segments.end(), [midpoint](const EditSegment& segment) {
        return segment.start <= midpoint && midpoint < segment.end;
    });
}

std::vector<TimeRange> WordCut::removalRanges(const std::vector<TranscriptWord>& words, double padding) {
    std::vector<TimeRange> ranges;
    ranges.reserve(words.size());
    for (const TranscriptWord& word : words) {
        const double start = word.start - padding;
        // Only the start is clamped, at zero; the end is not limited by any duration.
        ranges.push_back(TimeRange{start > 0 ? start : 0, word.end + padding});
    }
    // Sorting by start first lets one pass merge: each range either extends the last merged range
    // or starts a new one.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const TimeRange& a, const TimeRange& b) { return a.start < b.start; });
    std::vector<TimeRange> merged;
    for (const TimeRange& range : ranges) {
        // Using <= merges ranges that only touch, and a range nested inside the last one leaves it
        // unchanged.
        if (!merged.empty() && range.start <= merged.back().end) {
            if (range.end > merged.back().end) merged.back().end = range.end;
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

}  // namespace brivel
