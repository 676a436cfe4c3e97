/*
 * Cleans raw segments in one pass: each text goes through stripSpecialTokens and a trim, and
 * segments left empty are dropped. Short segments are then folded forward: a kept segment under
 * minSegmentDuration absorbs the next kept one, and a short last segment is absorbed by the one
 * before it.
 */
#include "SegmentPostProcessing.h"

#include "EditModel/UnicodeText.h"

namespace brivel {
namespace {

bool isShort(const TranscriptSegment& s) {
    return s.end - s.start < SegmentPostProcessing::minSegmentDuration;
}

// `later` folded into `earlier`: the earlier start, the later end, texts joined by one blank.
void mergeInto(TranscriptSegment& earlier, TranscriptSegment&& later) {
    earlier.end = later.end;
    earlier.text += ' ';
    earlier.text += later.text;
    // The later words are appended after the earlier ones, and an earlier segment without a list
    // gets one only when the later segment brings words.
    if (later.words) {
        if (!earlier.words) earlier.words.emplace();
        earlier.words->insert(earlier.words->end(), std::make_move_iterator(later.words->begin()),
                              std::make_move_iterator(later.words->end()));
    }
}

}  // namespace

std::string SegmentPostProcessing::stripSpecialTokens(std::string_view text) {
    // The markers are ASCII, so they never occur inside a multi-byte UTF-8 sequence.
    std::string out;
    out.reserve(text.size());
    int depth = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // Depth counts open markers, so "a<|x<|y|>z|>b" gives "ab"; characters are kept only at
        // depth 0.
        if (text.compare(i, 2, "<|") == 0) {
            ++depth;
            i += 2;
        } else if (depth > 0 && text.compare(i, 2, "|>") == 0) {
            --depth;
            i += 2;
        } else {
            if (depth == 0) out += text[i];
            ++i;
        }
    }
    return out;
}

std::vector<TranscriptSegment> SegmentPostProcessing::process(const std::vector<TranscriptSegment>& segments) {
    std::vector<TranscriptSegment> out;
    for (const TranscriptSegment& segment : segments) {
        std::string text = UnicodeText::trimmed(stripSpecialTokens(segment.text));
        if (text.empty()) continue;
        TranscriptSegment cleaned{segment.start, segment.end, std::move(text), segment.words};
        // A merged segment can still be short and then takes the next one too: 0–0.2 "Hi" takes
        // 0.2–0.3 "so", and the 0–0.3 result takes 0.3–1.5 "there", giving 0–1.5 "Hi so there".
        if (!out.empty() && isShort(out.back()))
            mergeInto(out.back(), std::move(cleaned));
        else
            out.push_back(std::move(cleaned));
    }
    // A lone segment stays as it is, however short.
    if (out.size() >= 2 && isShort(out.back())) {
        TranscriptSegment last = std::move(out.back());
        out.pop_back();
        mergeInto(out.back(), std::move(last));
    }
    return out;
}

}  // namespace brivel
