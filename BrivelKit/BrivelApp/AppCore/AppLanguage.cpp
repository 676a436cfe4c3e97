/*
 * Converts an AppLanguage to its stored text and back. Parsing tries every language in
 * allAppLanguages against rawValue, so the two directions stay in step.
 */
#include "BrivelApp/AppCore/AppLanguage.h"

namespace brivel {

QString rawValue(AppLanguage language) {
    switch (language) {
    case AppLanguage::system: return QStringLiteral("system");
    case AppLanguage::english: return QStringLiteral("english");
    case AppLanguage::russian: return QStringLiteral("russian");
    }
    // Only a value outside the three enumerators reaches here.
    return QStringLiteral("system");
}

std::optional<AppLanguage> appLanguageFromRawValue(const QString& text) {
    for (AppLanguage language : allAppLanguages) {
        if (rawValue(language) == text) return language;
    }
    return std::nullopt;
}

}  // namespace brivel
