#pragma once
// Cleans the speech engine's raw segments once, before a transcript is built:
// special tokens ("<|...|>", nesting allowed) are stripped, texts trimmed, empty
// segments dropped, and segments shorter than minSegmentDuration merged into
// their neighbours. Word lists are joined on merges but their texts are untouched.

#include "EditModel/Transcript.h"

#include <string>
#include <string_view>
#include <vector>

namespace brivel {

struct SegmentPostProcessing {
    static constexpr double minSegmentDuration = 0.4;

    static std::vector<TranscriptSegment> process(const std::vector<TranscriptSegment>& segments);
    // Removes every "<|" ... "|>" span, markers included; an unclosed "<|" removes
    // the rest; a "|>" outside any span stays.
    static std::string stripSpecialTokens(std::string_view text);
};

}  // namespace brivel
