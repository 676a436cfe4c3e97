/*
 * Copies text byte by byte, keeping printable bytes and turning control bytes into backslash
 * escapes.
 */
#include "PrintableText.h"

namespace brivel {

std::string printableText(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, so UTF-8 names stay readable; only bytes below 0x20
        // and DEL are escaped.
        if (byte >= 0x20 && byte != 0x7F) {
            out.push_back(c);
            continue;
        }
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // For example, byte 0x1B becomes "\x1b": high nibble 1, low nibble b.
            out += "\\x";
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0xF]);
        }
    }
    return out;
}

}  // namespace brivel
