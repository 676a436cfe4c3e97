#pragma once
// The symbol images of the interface, looked up by symbol name ("xmark", "xmark.circle.fill",
// "chevron.down"). Each is an SVG file icons/<name>.svg drawn on a 24 by 24 grid in black: lines
// with stroke-width="2" (the weight of a semibold symbol) and shapes filled black; the tint is
// applied when the image is drawn. A name without a file shows the "questionmark.square.dashed"
// placeholder, so a missing icon is visible instead of leaving a hole.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace brivel {

struct SymbolIcons {
    static QString placeholderName();  // "questionmark.square.dashed"

    // True when icons/<name>.svg exists. Names are lower-case letters, digits and dots only.
    static bool contains(const QString& name);
    // Every symbol name that has an icon, sorted.
    static QStringList names();

    // The SVG text of `name` (the placeholder's when there is none), with the line width set for
    // a font weight (QFont::Weight, 100...900): 1.5 at regular, 1.75 at medium, 2 at semibold,
    // 2.3 at bold and above.
    static QByteArray svg(const QString& name, int fontWeight);
};

}  // namespace brivel
