#pragma once
// Lays the words of a transcript out on the edited timeline as chips of the word
// lane. Words are spread evenly over their transcript segment.

#include "EditSegment.h"

#include <functional>
#include <string>
#include <vector>

namespace brivel {

struct WordTokenPlan {
    struct SegmentInput {
        double start = 0;  // source seconds
        double end = 0;    // source seconds
        std::string text;

        bool operator==(const SegmentInput&) const = default;
    };

    struct Chip {
        std::string text;            // one word
        double x = 0;                // left edge, points
        double width = 0;            // points
        double seekEditedTime = 0;   // the middle of the word's share of the segment, edited seconds

        bool operator==(const Chip&) const = default;
    };

    // Segments that lie wholly in cut material, have no words or map to no width are
    // skipped. Words are split at Unicode whitespace (the text is UTF-8).
    static std::vector<Chip> chips(const std::vector<SegmentInput>& segments,
                                   const std::vector<EditSegment>& editSegments,
                                   const std::function<double(double)>& xForEdited);
};

}  // namespace brivel
