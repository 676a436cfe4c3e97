/*
 * Maps a session-time transcript onto an edit given as a list of edit segments.
 * visibleSourceSegments stays on source time: for each edit segment and each transcript segment
 * that overlaps it, it emits either the clipped overlap with the full text or, when word timings
 * exist, the words whose midpoint falls in the edit segment, with text and bounds rebuilt from
 * them. editedSegments instead asks Timeline::editedPieces where each transcript segment lands in
 * edited time, and it drops the word lists.
 */
#include "TranscriptMapper.h"

#include "EditModel/Timeline.h"

#include <algorithm>

namespace brivel {
namespace {

struct Overlap {
    double start;
    double end;
    // Written as !(start < end), so a touching pair and a NaN bound both count as empty; e.g. edit
    // [2,3] against segment [1,2] gives overlap [2,2], which is skipped.
    bool empty() const { return !(start < end); }
};

// The intersection is the later start and the earlier end; it comes out inverted when the
// intervals do not meet, and empty() catches that.
Overlap overlap(const EditSegment& edit, const TranscriptSegment& segment) {
    return {edit.start > segment.start ? edit.start : segment.start, edit.end < segment.end ? edit.end : segment.end};
}

}  // namespace

std::vector<TranscriptSegment> TranscriptMapper::visibleSourceSegments(const Transcript& transcript,
                                                                       const std::vector<EditSegment>& segments) {
    std::vector<TranscriptSegment> out;
    // Edit segments drive the outer loop, so output follows edit order first and transcript order
    // within each edit; the result is not sorted, and one transcript segment can yield several
    // outputs.
    for (const EditSegment& edit : segments) {
        for (const TranscriptSegment& segment : transcript.segments) {
            const Overlap o = overlap(edit, segment);
            if (o.empty()) continue;
            // An absent word list and an empty one both fall back to the clipped overlap with the
            // segment's whole text.
            if (!segment.words || segment.words->empty()) {
                out.push_back(TranscriptSegment{o.start, o.end, segment.text, std::nullopt});
                continue;
            }
            std::vector<TranscriptWord> visible;
            for (const TranscriptWord& word : *segment.words) {
                // Each word is kept whole or dropped by its midpoint, tested half-open against the
                // edit segment rather than the overlap; e.g. word [1,2] has midpoint 1.5, so edit
                // [1.5,3] keeps it and edit [1,1.5] drops it.
                const double midpoint = (word.start + word.end) * 0.5;
                if (edit.start <= midpoint && midpoint < edit.end) visible.push_back(word);
            }
            // An edit segment that cuts only through gaps or word edges leaves no midpoint inside,
            // and then nothing is emitted.
            if (visible.empty()) continue;
            std::string text;
            for (const TranscriptWord& word : visible) {
                if (!text.empty()) text += ' ';
                text += word.text;
            }
            // Bounds come from the first and last kept word, so they can differ from the overlap.
            const double start = visible.front().start;
            const double end = visible.back().end;
            out.push_back(TranscriptSegment{start, end, std::move(text), std::move(visible)});
        }
    }
    return out;
}

std::vector<TranscriptSegment> TranscriptMapper::editedSegments(const Transcript& transcript,
                                                                const std::vector<EditSegment>& segments) {
    std::vector<TranscriptSegment> out;
    for (const TranscriptSegment& segment : transcript.segments) {
        for (const Timeline::EditedPiece& piece : Timeline::editedPieces({segment.start, segment.end}, segments))
            if (piece.editedLength > 0)
                out.push_back(TranscriptSegment{piece.editedStart, piece.editedStart + piece.editedLength, segment.text,
                                                std::nullopt});
    }
    // Pieces of different segments interleave when edits reorder or change speed, so the output is
    // sorted by edited start; the stable sort keeps equal starts in transcript order.
    std::stable_sort(out.begin(), out.end(),
                     [](const TranscriptSegment& a, const TranscriptSegment& b) { return a.start < b.start; });
    return out;
}

}  // namespace brivel
