#include "BrivelApp/InterfaceKit/Color.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <cstdint>

namespace brivel {
namespace {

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
    const bool hasPrefix = i + 2 < text.size() && text.at(i) == u'0' &&
                           (text.at(i + 1) == u'x' || text.at(i + 1) == u'X') &&
                           hexDigitValue(text.at(i + 2)) >= 0;
    if (hasPrefix) i += 2;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = hexDigitValue(text.at(i));
        if (digit < 0) break;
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

}  // namespace brivel
