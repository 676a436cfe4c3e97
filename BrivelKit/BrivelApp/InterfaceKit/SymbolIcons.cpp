/*
 * Resolves symbol names to SVG files in the icons resource folder and returns their text with the
 * line width set for a font weight. A name is checked against a lower-case dotted pattern before
 * any file lookup, and svg falls back to the placeholder's file whenever contains says no.
 */
#include "BrivelApp/InterfaceKit/SymbolIcons.h"

#include "Foundation/NumberFormat.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QRegularExpression>

namespace brivel {
namespace {

const QString iconFolder = QStringLiteral(":/Brivel/icons");

bool isValidName(const QString& name) {
    // One or more runs of lower-case letters and digits joined by single dots: "xmark.circle.fill"
    // matches, while "Xmark", "xmark." and "a..b" do not, so a name never brings a slash into
    // pathOf.
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9]+(\\.[a-z0-9]+)*$"));
    return pattern.match(name).hasMatch();
}

QString pathOf(const QString& name) { return iconFolder + u'/' + name + QStringLiteral(".svg"); }

// Checked from the heaviest weight down: 600 (DemiBold) is below Bold's 700 and gives 2.0, and 400
// falls through to 1.5.
double strokeWidthFor(int fontWeight) {
    if (fontWeight >= QFont::Bold) return 2.3;
    if (fontWeight >= QFont::DemiBold) return 2.0;
    if (fontWeight >= QFont::Medium) return 1.75;
    return 1.5;
}

}  // namespace

QString SymbolIcons::placeholderName() { return QStringLiteral("questionmark.square.dashed"); }

bool SymbolIcons::contains(const QString& name) { return isValidName(name) && QFile::exists(pathOf(name)); }

QStringList SymbolIcons::names() {
    QStringList result;
    for (const QString& file : QDir(iconFolder).entryList({QStringLiteral("*.svg")}, QDir::Files, QDir::Name)) {
        // chopped(4) drops the ".svg" extension and leaves the symbol name.
        result.append(file.chopped(4));
    }
    return result;
}

QByteArray SymbolIcons::svg(const QString& name, int fontWeight) {
    QFile file(pathOf(contains(name) ? name : placeholderName()));
    if (!file.open(QIODevice::ReadOnly)) return {};
    const std::string width = NumberFormat::shortest(strokeWidthFor(fontWeight));
    // Only the exact text stroke-width="2" is rewritten, at every place it occurs; a stroke
    // written with other spacing or another width keeps its own value. A file that cannot be
    // opened gives empty bytes.
    return file.readAll().replace("stroke-width=\"2\"", QByteArray("stroke-width=\"") + width.c_str() + '"');
}

}  // namespace brivel
