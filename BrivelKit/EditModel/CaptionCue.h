#pragma once
// What a caption shows at one moment: a short group of consecutive transcript
// words and, where the transcript has word timings, the word being spoken.
//
// The time asked about is on the transcript's own clock. Pure; any thread.

#include "EditModel/Transcript.h"

#include <optional>
#include <string>
#include <vector>

namespace brivel {

struct CaptionCue {
    std::vector<std::string> words;        // trimmed, never empty
    std::optional<int> activeWordIndex;    // absent: the segment has no word timings

    // The words joined with single spaces.
    std::string text() const;
    // The active index ("-1" when absent), "|", then text(): "2|so we start".
    std::string cacheKey() const;

    // The cue at `time`, or none when no caption shows then. The first segment
    // (stored order) with start <= time <= end decides alone. With word timings the
    // caption shows from 0.08 s before its first word to 0.12 s after its last, in
    // fixed groups of `wordsPerCue` words (below 1 counts as 1); without them the
    // segment's first `wordsPerCue` words show for its whole length.
    static std::optional<CaptionCue> at(double time, const Transcript& transcript, int wordsPerCue);

    bool operator==(const CaptionCue&) const = default;
};

}  // namespace brivel
