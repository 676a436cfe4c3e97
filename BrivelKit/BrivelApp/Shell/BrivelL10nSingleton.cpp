/*
 * Exposes BrivelL10n to QML through one process-wide object. create() hands QML the instance()
 * object under C++ ownership, so the engine never deletes it. postLanguageDidChange() emits on
 * that same object, making bindings on `language` read currentLocale() again.
 */
#include "BrivelApp/Shell/BrivelL10nSingleton.h"

#include "BrivelApp/Shell/BrivelL10n.h"

namespace brivel {

BrivelL10nSingleton::BrivelL10nSingleton(QObject* parent) : QObject(parent) {}

BrivelL10nSingleton* BrivelL10nSingleton::instance() {
    static BrivelL10nSingleton* const shared = new BrivelL10nSingleton();  // lives as long as the process
    return shared;
}

BrivelL10nSingleton* BrivelL10nSingleton::create(QQmlEngine*, QJSEngine*) {
    BrivelL10nSingleton* shared = instance();
    QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
    return shared;
}

void BrivelL10nSingleton::postLanguageDidChange() { emit instance()->languageDidChange(); }

QString BrivelL10nSingleton::language() const { return BrivelL10n::currentLocale(); }

QString BrivelL10nSingleton::tr(const QString& key, const QString& locale) const {
    return BrivelL10n::tr(key, locale);
}

}  // namespace brivel
