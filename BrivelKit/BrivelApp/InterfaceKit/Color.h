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

    // What a screen reader calls a colour: the text key of its family ("color.blue"; black, white
    // and the grays have their own) and, for a dark or light shade of a family, the key of the
    // shade ("color.dark" or "color.light", whose text takes the family); else no shade.
    struct Name {
        const char* family;
        const char* shade = nullptr;
    };
    static Name name(const QColor& color);
    // The same, but a colour of the application's palettes has its own name ("navy",
    // "charcoal"), so that no two colours of one palette are called alike.
    static Name paletteName(const QColor& color);
    // That name as text in `locale` ("en", "ru").
    static QString spokenName(const QColor& color, const QString& locale);
};

}  // namespace brivel
