/*
 * Turns "#RRGGBB" text into red, green and blue channels from 0 to 1, and keeps the toolbar
 * palette in one static array built on first use.
 */
#include "RecordingToolColor.h"

#include <cstdint>
#include <cstdlib>

namespace brivel {

RecordingToolColor RecordingToolColor::fromHex(const std::string& hex) {
    std::uint32_t value = 0;
    if (hex.size() > 1) {
        const std::string digits = hex.substr(1);
        char* end = nullptr;
        const unsigned long parsed = std::strtoul(digits.c_str(), &end, 16);
        // strtoul accepts leading spaces and a sign and stops at the first non-hex character. The
        // text counts as readable only if every character was consumed and none of those three
        // characters appears; otherwise the value stays 0, which gives black.
        const bool readable = end && *end == '\0' && digits.find_first_of("+- ") == std::string::npos;
        if (readable) value = static_cast<std::uint32_t>(parsed);
    }
    // Each channel is one byte over 255. "#FF8000" gives 1.0, about 0.502 and 0. The hex text is
    // kept as given, even when it was unreadable.
    return {hex, ((value >> 16) & 0xff) / 255.0, ((value >> 8) & 0xff) / 255.0, (value & 0xff) / 255.0};
}

const std::array<RecordingToolColor, 6>& RecordingToolColor::palette() {
    static const std::array<RecordingToolColor, 6> colours = {
        fromHex("#F43F5E"), fromHex("#FACC15"), fromHex("#22C55E"),
        fromHex("#3B82F6"), fromHex("#FFFFFF"), fromHex("#191919"),
    };
    return colours;
}

}  // namespace brivel
