#pragma once
// The few Unicode text rules transcription needs, over UTF-8 strings (ICU underneath).

#include <string>
#include <string_view>
#include <vector>

namespace brivel {

struct UnicodeText {
    // Drops white space and line breaks (any Unicode white space) from both ends.
    static std::string trimmed(std::string_view text);
    // The pieces between runs of Unicode white space (NBSP, the other space
    // separators and line breaks included), none of them empty.
    static std::vector<std::string> words(std::string_view text);
    // Replaces malformed UTF-8 sequences by U+FFFD, so that text from the engine
    // (raw token bytes) is always valid in a document.
    static std::string sanitized(std::string_view bytes);
    // Full Unicode lower-casing with the root locale (no language-specific rules).
    static std::string lowercased(std::string_view text);
    // The user-perceived characters (extended grapheme clusters) of a text, in order.
    static std::vector<std::string> graphemes(std::string_view text);
    // Whether a character (a grapheme) is a letter of any script: its base is alphabetic.
    static bool isLetter(std::string_view grapheme);
    // Canonical composition (NFC), so that canonically equivalent texts compare equal.
    static std::string composed(std::string_view text);
    // Whether two texts are the same Unicode text: equal bytes, or canonically
    // equivalent (precomposed "é" and "e" with a combining acute). Malformed
    // UTF-8 is equal only to the very same bytes.
    static bool canonicallyEqual(std::string_view a, std::string_view b);
};

}  // namespace brivel
