/*
 * Parses hex colour text and names colours in words for speech. fromHex trims white space, drops
 * every '#', reads the hex value and picks the layout from how many characters remain. name sorts
 * a colour by HSL lightness, saturation and hue into a family key and an optional shade key.
 * paletteName first checks a fixed table of palette colours, and spokenName localizes the result,
 * filling the shade's format with the family.
 */
#include "BrivelApp/InterfaceKit/Color.h"

#include "BrivelApp/AppCore/BrivelL10n.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <cstdint>
#include <string_view>

namespace brivel {
namespace {

// Gives -1 for every character outside 0–9, a–f and A–F, which ends the scan.
int hexDigitValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// Leading white space skipped, optional 0x/0X, digits up to the first non-digit; 0 without digits.
std::uint64_t scanHex(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace()) ++i;
    // The prefix is skipped only when a hex digit follows it, so a lone "0x" reads as the digit 0.
    const bool hasPrefix = i + 2 < text.size() && text.at(i) == u'0' &&
                           (text.at(i + 1) == u'x' || text.at(i + 1) == u'X') &&
                           hexDigitValue(text.at(i + 2)) >= 0;
    if (hasPrefix) i += 2;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigitValue(text.at(i));
        if (digit < 0) break;
        // Each digit shifts in four bits; "a1", for example, gives 10×16+1 = 161.
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

// Characters as a reader counts them (grapheme clusters), not UTF-16 code units.
qsizetype characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0) ++count;
    return count;
}

}  // namespace

QColor Color::fromHex(QStringView text) {
    QString digits = text.toString().trimmed();
    digits.remove(u'#');
    const std::uint64_t v = scanHex(digits);
    int a = 255, r = 0, g = 0, b = 0;
    // Three characters form the short form, each digit times 17: "f80" gives r=255, g=136, b=0.
    // Six are RRGGBB, eight are AARRGGBB with alpha first, and any other count gives opaque black.
    switch (characterCount(digits)) {
    case 3:
        r = int((v >> 8) & 0xF) * 17;
        g = int((v >> 4) & 0xF) * 17;
        b = int(v & 0xF) * 17;
        break;
    case 6:
        r = int((v >> 16) & 0xFF);
        g = int((v >> 8) & 0xFF);
        b = int(v & 0xFF);
        break;
    case 8:
        a = int((v >> 24) & 0xFF);
        r = int((v >> 16) & 0xFF);
        g = int((v >> 8) & 0xFF);
        b = int(v & 0xFF);
        break;
    default:
        break;
    }
    return QColor::fromRgb(r, g, b, a);
}

Color::Name Color::name(const QColor& color) {
    const QColor hsl = color.toHsl();
    const double lightness = hsl.lightnessF();
    const double saturation = hsl.hslSaturationF();
    const double hue = hsl.hslHueF() * 360;  // negative for a gray
    // Near the ends of lightness every hue looks black or white.
    if (lightness < 0.1) return {"color.black"};
    if (lightness > 0.94) return {"color.white"};
    // Lightness from 0.3 to 0.72 carries no shade, so mid tones are named by their family alone.
    const char* shade = lightness < 0.3 ? "color.dark" : (lightness > 0.72 ? "color.light" : nullptr);
    // Grays and colours under 0.15 saturation become gray and keep their shade.
    if (hue < 0 || saturation < 0.15) return {"color.gray", shade};

    struct Band {
        double upTo;
        const char* family;
    };
    static constexpr Band bands[] = {{15, "color.red"},     {40, "color.orange"}, {70, "color.yellow"},
                                     {165, "color.green"},  {185, "color.teal"},  {255, "color.blue"},
                                     {290, "color.purple"}, {345, "color.pink"},  {360, "color.red"}};
    const char* family = "color.red";
    // The first band whose bound exceeds the hue wins: 200 falls in blue (185–255), and the last
    // band folds 345–360 back to red.
    for (const Band& band : bands) {
        if (hue < band.upTo) {
            family = band.family;
            break;
        }
    }
    // A dark orange or red-orange is what people call brown.
    if (family == std::string_view("color.orange") && lightness < 0.4) return {"color.brown"};
    return {family, shade};
}

Color::Name Color::paletteName(const QColor& color) {
    // The palettes' colours that the rule below would call alike in one palette ("dark blue"
    // four times) have the names people give them.
    struct Named {
        QRgb rgb;
        const char* key;
    };
    static constexpr Named named[] = {
        {0x1a1a2e, "color.named.midnightBlue"},
        {0x16213e, "color.named.navy"},
        {0x0f3460, "color.named.deepBlue"},
        {0x1e3a5f, "color.named.steelBlue"},
        {0x3d3d3d, "color.named.charcoal"},
        {0x4a4a4a, "color.named.graphite"},
        {0xf5f5f5, "color.named.offWhite"},
        {0xe8e8e8, "color.named.paleGray"},
        {0xd4d4d4, "color.named.silver"},
        {0x48dbfb, "color.named.skyBlue"},
        {0x54a0ff, "color.named.cornflowerBlue"},
        {0xff6b6b, "color.named.coral"},
        {0x1dd1a1, "color.named.mint"},
        {0x0f172a, "color.named.inkBlue"},
        {0x1e293b, "color.named.slate"},
    };
    // Alpha is masked off and checked separately, so only fully opaque colours match the table;
    // all others fall through to name.
    const QRgb rgb = color.rgb() & 0xffffff;
    for (const Named& n : named)
        if (n.rgb == rgb && color.alpha() == 255) return {n.key};
    return name(color);
}

// A name without a shade is just the translated family; otherwise the shade key is a format that
// receives the translated family, in the same locale.
QString Color::spokenName(const QColor& color, const QString& locale) {
    const Name n = paletteName(color);
    const QString family = BrivelL10n::tr(QString::fromLatin1(n.family), locale);
    if (!n.shade) return family;
    return BrivelL10n::format(QString::fromLatin1(n.shade), {family}, locale);
}

}  // namespace brivel
