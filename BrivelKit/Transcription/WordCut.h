#pragma once
// Single transcript words against the edit: whether a word still plays, and the
// ranges that cut a selection of words out.

#include "EditModel/EditSegment.h"
#include "EditModel/TimeRange.h"
#include "EditModel/Transcript.h"

#include <vector>

namespace brivel {

struct WordCut {
    // True when the word's midpoint lies in [start, end) of some segment
    // (speed, mute and order are not consulted).
    static bool isVisible(const TranscriptWord& word, const std::vector<EditSegment>& segments);
    // One range per word, [max(start - padding, 0), end + padding], sorted by start
    // and merged where they overlap or touch.
    static std::vector<TimeRange> removalRanges(const std::vector<TranscriptWord>& words, double padding);
};

}  // namespace brivel
