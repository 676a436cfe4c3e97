/*
 * Gives QML one process-wide object that forwards text lookups to BrivelL10n and turns
 * AppNotifications' language change into the notify signal of `language`, so bindings that name
 * that property are evaluated again.
 */
#include "BrivelApp/AppCore/BrivelL10nSingleton.h"

#include "BrivelApp/AppCore/AppNotifications.h"
#include "BrivelApp/AppCore/BrivelL10n.h"

namespace brivel {

BrivelL10nSingleton::BrivelL10nSingleton(QObject* parent) : QObject(parent) {
    connect(AppNotifications::instance(), &AppNotifications::languageDidChange, this,
            &BrivelL10nSingleton::languageDidChange);
}

BrivelL10nSingleton* BrivelL10nSingleton::instance() {
    static BrivelL10nSingleton* const shared = [] {
        auto* made = new BrivelL10nSingleton();  // lives as long as the process
        // Moved to the thread AppNotifications lives on, so the connection made in the constructor
        // delivers there and not on whichever thread first asked for the instance.
        made->moveToThread(AppNotifications::instance()->thread());
        return made;
    }();
    return shared;
}

BrivelL10nSingleton* BrivelL10nSingleton::create(QQmlEngine*, QJSEngine*) {
    BrivelL10nSingleton* shared = instance();
    // CppOwnership keeps the QML engine from deleting the shared object when the engine goes away.
    QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
    return shared;
}

void BrivelL10nSingleton::postLanguageDidChange() { AppNotifications::postLanguageDidChange(); }

QString BrivelL10nSingleton::language() const { return BrivelL10n::currentLocale(); }

QString BrivelL10nSingleton::tr(const QString& key, const QString& locale) const {
    return BrivelL10n::tr(key, locale);
}

QString BrivelL10nSingleton::format(const QString& key, const QVariantList& arguments, const QString& locale) const {
    // The current language formats numbers as the settings say (the system's locale for "system").
    if (locale == BrivelL10n::currentLocale()) return BrivelL10n::format(key, arguments);
    // Any other locale, such as "ru" while the interface is English, is formatted through the
    // overload that takes that locale.
    return BrivelL10n::format(key, arguments, locale);
}

}  // namespace brivel
