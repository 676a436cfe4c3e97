#pragma once
// Restricts a session-time transcript to what an edit keeps.

#include "EditModel/EditSegment.h"
#include "EditModel/Transcript.h"

#include <vector>

namespace brivel {

struct TranscriptMapper {
    // For each edit segment in order, each transcript segment in order that overlaps it:
    // with words, the words whose midpoint lies in [start, end) of the edit segment (kept
    // whole, text rebuilt from them); without words, the overlap with the full text.
    static std::vector<TranscriptSegment> visibleSourceSegments(const Transcript& transcript,
                                                                const std::vector<EditSegment>& segments);
    // Every overlap mapped to edited time (without words), sorted by start (stable);
    // overlaps that map to an empty edited span are skipped.
    static std::vector<TranscriptSegment> editedSegments(const Transcript& transcript,
                                                         const std::vector<EditSegment>& segments);
};

}  // namespace brivel
