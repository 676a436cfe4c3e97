#pragma once
// An ink colour of the drawing tools, made from its "#RRGGBB" text.

#include <array>
#include <string>

namespace brivel {

struct RecordingToolColor {
    std::string hex;
    double red = 0;
    double green = 0;
    double blue = 0;

    // The text after its first character read as a hexadecimal number; unreadable text gives black.
    static RecordingToolColor fromHex(const std::string& hex);

    // The six colours of the toolbar; the first is the default ink.
    static const std::array<RecordingToolColor, 6>& palette();

    bool operator==(const RecordingToolColor&) const = default;
};

}  // namespace brivel
