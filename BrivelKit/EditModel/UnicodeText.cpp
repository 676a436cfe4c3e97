/*
 * Wraps ICU for the UTF-8 text rules that transcription needs. Trimming and word splitting decode
 * the bytes in place and treat malformed sequences as non-space. Lowercasing, grapheme splitting
 * and normalisation go through ICU's UTF-16 strings, which turn malformed sequences into U+FFFD.
 * canonicallyEqual combines a byte comparison, a well-formedness check and NFC.
 */
#include "UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <memory>

namespace brivel {

std::string UnicodeText::trimmed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // A malformed sequence (c < 0) stops trimming, so the bytes from it onward are kept.
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        begin = next;
    }
    int32_t end = length;
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        // Walking back with begin as the lower bound keeps the scan out of the part already
        // trimmed. For an all-white-space text, begin has reached length and the result is empty.
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = previous;
    }
    return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> UnicodeText::words(std::string_view text) {
    std::vector<std::string> out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    int32_t wordStart = -1;
    for (int32_t i = 0; i < length;) {
        const int32_t at = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // Malformed bytes count as part of a word, so they are never dropped.
        const bool space = c >= 0 && u_isUWhiteSpace(c);
        if (space && wordStart >= 0) {
            out.emplace_back(text.substr(static_cast<std::size_t>(wordStart), static_cast<std::size_t>(at - wordStart)));
            wordStart = -1;
        } else if (!space && wordStart < 0) {
            wordStart = at;
        }
    }
    // A word that runs to the end of the text has no white space after it to close it.
    if (wordStart >= 0) out.emplace_back(text.substr(static_cast<std::size_t>(wordStart)));
    return out;
}

std::string UnicodeText::sanitized(std::string_view bytes) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size()))).toUTF8String(out);
    return out;
}

std::string UnicodeText::lowercased(std::string_view text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::vector<std::string> UnicodeText::graphemes(std::string_view text) {
    std::vector<std::string> out;
    const icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // If ICU cannot build the iterator, the result is empty rather than the whole text.
    if (U_FAILURE(status)) return out;
    it->setText(u);
    int32_t start = it->first();
    // Each pair of consecutive boundaries is one cluster. For "e" plus a combining acute followed
    // by "x", the boundaries are 0, 2 and 3, giving two pieces.
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        std::string piece;
        u.tempSubStringBetween(start, end).toUTF8String(piece);
        out.push_back(std::move(piece));
    }
    return out;
}

bool UnicodeText::isLetter(std::string_view grapheme) {
    if (grapheme.empty()) return false;
    int32_t i = 0;
    UChar32 c;
    // Only the first code point is checked, so a base letter followed by combining marks counts as
    // a letter.
    U8_NEXT(reinterpret_cast<const uint8_t*>(grapheme.data()), i, static_cast<int32_t>(grapheme.size()), c);
    return c >= 0 && u_isalpha(c);
}

std::string UnicodeText::composed(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    // On an ICU failure the text comes back unchanged.
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString in =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    const icu::UnicodeString normalized = nfc->normalize(in, status);
    if (U_FAILURE(status)) return std::string(text);
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

namespace {

bool isWellFormed(std::string_view text) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace

bool UnicodeText::canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Without this check, two different malformed texts could both become U+FFFD in composed and
    // compare equal.
    if (!isWellFormed(a) || !isWellFormed(b)) return false;
    return composed(a) == composed(b);
}

}  // namespace brivel
