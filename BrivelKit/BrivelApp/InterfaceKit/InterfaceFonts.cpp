/*
 * Names the interface and monospaced font families and the installed files they come from.
 * install() loads those files into the application's font database in order, then makes the
 * interface family at 13 pixels the application's default font.
 */
#include "BrivelApp/InterfaceKit/InterfaceFonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>

namespace brivel {

QString InterfaceFonts::interfaceFamily() { return QStringLiteral("Inter"); }
QString InterfaceFonts::monospacedFamily() { return QStringLiteral("JetBrains Mono"); }

QStringList InterfaceFonts::fontFiles() {
    // %1 takes the weight, so the list holds four interface weights followed by two monospaced
    // ones, loaded in that order.
    const QString inter = QStringLiteral("/usr/share/fonts/opentype/inter/Inter-%1.otf");
    const QString mono = QStringLiteral("/usr/share/fonts/truetype/jetbrains-mono/JetBrainsMono-%1.ttf");
    return {inter.arg(u"Regular"), inter.arg(u"Medium"), inter.arg(u"SemiBold"), inter.arg(u"Bold"),
            mono.arg(u"Regular"), mono.arg(u"Medium")};
}

Result<void, InterfaceFontsError> InterfaceFonts::install() {
    for (const QString& file : fontFiles()) {
        // addApplicationFont returns -1 for a file it cannot load. The loop stops at the first
        // such file, so the files before it stay loaded and the default font is not changed.
        if (QFontDatabase::addApplicationFont(file) < 0) {
            return fail(InterfaceFontsError{InterfaceFontsError::Kind::MissingFont,
                                            QStringLiteral("The interface font %1 could not be loaded "
                                                           "(is the Debian package installed?)")
                                                .arg(file)});
        }
    }
    QFont font(interfaceFamily());
    font.setPixelSize(13);
    QGuiApplication::setFont(font);
    return {};
}

}  // namespace brivel
