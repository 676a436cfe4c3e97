/*
 * Builds the caption shown at one moment of a transcript. at finds the segment that holds the
 * time. It then either groups the timed words into fixed blocks and marks the spoken one, or takes
 * the first words of the segment's plain text. text and cacheKey derive strings from the resulting
 * cue.
 */
#include "EditModel/CaptionCue.h"

#include "EditModel/UnicodeText.h"

#include <algorithm>

namespace brivel {

std::string CaptionCue::text() const {
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) joined += ' ';
        joined += words[i];
    }
    return joined;
}

std::string CaptionCue::cacheKey() const {
    // A cue without word timings keys as "-1", so its key never matches that of a cue whose active
    // index is 0.
    return std::to_string(activeWordIndex ? *activeWordIndex : -1) + "|" + text();
}

std::optional<CaptionCue> CaptionCue::at(double time, const Transcript& transcript, int wordsPerCue) {
    const int n = std::max(wordsPerCue, 1);
    const auto segment = std::find_if(transcript.segments.begin(), transcript.segments.end(),
                                      [&](const TranscriptSegment& s) { return s.start <= time && time <= s.end; });
    if (segment == transcript.segments.end()) return std::nullopt;

    if (segment->words && !segment->words->empty()) {
        const std::vector<TranscriptWord>& words = *segment->words;
        // Example: with words from 1.0 to 3.0, a cue exists only for 0.92 <= time <= 3.12, even
        // though the segment may be longer.
        if (time < words.front().start - 0.08 || time > words.back().end + 0.12) return std::nullopt;
        int active = 0;
        // Scans from the end for the last word already started. In the lead-in before the first
        // word, no word has started and active stays 0.
        for (int i = static_cast<int>(words.size()) - 1; i >= 0; --i) {
            if (words[static_cast<std::size_t>(i)].start <= time) {
                active = i;
                break;
            }
        }
        // Integer division snaps to a group boundary: with n = 3 and active = 7, groupStart is 6
        // and groupEnd is 9, or fewer at the end of the list.
        const int groupStart = active / n * n;
        const int groupEnd = std::min(groupStart + n, static_cast<int>(words.size()));
        CaptionCue cue;
        for (int i = groupStart; i < groupEnd; ++i) {
            std::string word = UnicodeText::trimmed(words[static_cast<std::size_t>(i)].text);
            if (!word.empty()) cue.words.push_back(std::move(word));
        }
        if (cue.words.empty()) return std::nullopt;
        // Words that trim to empty are dropped, so the raw offset can run past the kept list; the
        // min keeps the index inside cue.words.
        cue.activeWordIndex = std::min(active - groupStart, static_cast<int>(cue.words.size()) - 1);
        return cue;
    }

    std::vector<std::string> split = UnicodeText::words(segment->text);
    if (split.empty()) return std::nullopt;
    // Without timings there is no active word, and only the first n words show.
    if (static_cast<int>(split.size()) > n) split.resize(static_cast<std::size_t>(n));
    return CaptionCue{std::move(split), std::nullopt};
}

}  // namespace brivel
