/*
 * Lays a transcript's phrases out as word chips on an edited-time lane. Each phrase's source span
 * is mapped through Timeline::editedSpan, and its text is split on white space by a local UTF-8
 * decoder. The words then share the phrase's x extent and edited duration equally.
 */
#include "WordTokenPlan.h"

#include "Timeline.h"

#include <string_view>

namespace brivel {

namespace {

bool isUnicodeWhitespace(char32_t c) {
    // These are the code points of Unicode's White_Space property.
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the UTF-8 sequence at `i` and advances past it; a malformed byte reads as
// itself (and is never whitespace), so odd input still splits sensibly.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    // A byte that cannot start a sequence, or a sequence cut off by the end of the text, advances
    // by one byte.
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
        ++i;
        return lead;
    }
    // The lead byte keeps only its payload bits. For a 3-byte sequence, 0x7F >> 3 = 0x0F keeps
    // four bits.
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
        if ((next & 0xC0) != 0x80) {
            ++i;
            return lead;
        }
        c = (c << 6) | (next & 0x3F);
    }
    i += static_cast<std::size_t>(length);
    return c;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> result;
    std::size_t wordStart = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t at = i;
        if (isUnicodeWhitespace(nextCodePoint(text, i))) {
            if (at > wordStart) result.emplace_back(text.substr(wordStart, at - wordStart));
            // A word is emitted only when at > wordStart, so runs of white space give no empty
            // words.
            wordStart = i;
        }
    }
    if (text.size() > wordStart) result.emplace_back(text.substr(wordStart));
    return result;
}

}  // namespace

std::vector<WordTokenPlan::Chip> WordTokenPlan::chips(const std::vector<SegmentInput>& segments,
                                                      const std::vector<EditSegment>& editSegments,
                                                      const std::function<double(double)>& xForEdited) {
    std::vector<Chip> result;
    // With no segments to map through, or no x mapping, no chip can be placed.
    if (editSegments.empty() || !xForEdited) return result;
    for (const SegmentInput& segment : segments) {
        const std::optional<TimeRange> shown = Timeline::editedSpan({segment.start, segment.end}, editSegments);
        if (!shown) continue;
        const double editedStart = shown->start;
        const double editedEnd = shown->end;
        const std::vector<std::string> pieces = words(segment.text);
        if (pieces.empty()) continue;
        const double x0 = xForEdited(editedStart);
        const double x1 = xForEdited(editedEnd);
        // This also skips phrases whose x span is empty, reversed or NaN.
        if (!(x0 < x1)) continue;
        const auto n = static_cast<double>(pieces.size());
        const double width = (x1 - x0) / n;
        const double share = (editedEnd - editedStart) / n;
        for (std::size_t j = 0; j < pieces.size(); ++j) {
            const auto index = static_cast<double>(j);
            // Chips sit side by side, and each chip's time is the middle of its word's share. An
            // edited span of 10 to 14 with four words and x from 100 to 300 gives chips 50 wide at
            // x 100, 150, 200 and 250, with times 10.5, 11.5, 12.5 and 13.5.
            result.push_back({pieces[j], x0 + width * index, width, editedStart + share * (index + 0.5)});
        }
    }
    return result;
}

}  // namespace brivel
