#pragma once
// Colours written as hexadecimal text ("#D92D50", "#FFF", "#80FF0000"), as the theme defines its
// palette and as screens store the colours a user picks.

#include <QColor>
#include <QStringView>

namespace brivel {

struct Color {
    // An sRGB colour from hexadecimal text. White space around the text and every "#" are
    // dropped; what is left is read as a hexadecimal number (an optional "0x", either letter
    // case, reading stops at the first non-digit). Its length in characters chooses the form:
    // 3 = RGB (each digit times 17), 6 = RRGGBB, 8 = AARRGGBB (opacity first); any other
    // length gives opaque black. Never fails.
    static QColor fromHex(QStringView text);
};

}  // namespace brivel
