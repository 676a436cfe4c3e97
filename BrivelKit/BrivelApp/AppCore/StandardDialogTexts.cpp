/*
 * Keeps at most one Qt base translation installed in the application: it loads "qtbase_<locale>"
 * from Qt's translations folder and swaps it whenever the language-change notification arrives.
 */
#include "BrivelApp/AppCore/StandardDialogTexts.h"

#include "BrivelApp/AppCore/AppNotifications.h"
#include "BrivelApp/AppCore/BrivelL10n.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace brivel {

StandardDialogTexts::StandardDialogTexts(QObject* parent) : QObject(parent) {
    install(BrivelL10n::currentLocale());
    connect(AppNotifications::instance(), &AppNotifications::languageDidChange, this,
            [this] { install(BrivelL10n::currentLocale()); });
}

StandardDialogTexts::~StandardDialogTexts() {
    // The translator is a child of this object and is deleted with it; here it is only taken out
    // of the application.
    if (installed) QCoreApplication::removeTranslator(installed);
}

bool StandardDialogTexts::install(const QString& locale) {
    // The previous translation is removed first, so a failed load below leaves Qt's English texts
    // and never the old language's.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
        installed = nullptr;
    }
    // English is Qt's own text, so "en" installs nothing and succeeds.
    if (locale == QLatin1String("en")) return true;
    auto* translator = new QTranslator(this);
    if (!translator->load(QStringLiteral("qtbase_") + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

}  // namespace brivel
