#pragma once
// Localized texts by dotted key ("editor.closePanel"), in the interface language chosen in the
// settings. The tables are translations/Localizable.<locale>.json (one flat object of key -> text
// per language); add a key to every table at once.

#include <QString>
#include <QStringList>

namespace brivel {

struct BrivelL10n {
    // The settings key of the interface language: "english", "russian" or "system".
    static QString languageSettingsKey();  // "settings.appLanguage.v1"
    // The languages that have a table, the development language first.
    static QStringList availableLocales();  // "en", "ru"

    // The locale whose table tr() uses now, read from the settings on every call: "english" gives
    // "en", "russian" gives "ru"; "system", any other value or none takes the first of the
    // system's preferred languages that has a table, else "en".
    static QString currentLocale();

    // The text of `key` in the current language; a key without an entry comes back unchanged.
    static QString tr(const QString& key);
    // The text of `key` in `locale` ("en", "ru"); an unknown locale reads the English table.
    static QString tr(const QString& key, const QString& locale);
};

}  // namespace brivel
