#pragma once
// Localized texts by dotted key ("editor.closePanel"), in the interface language chosen in the
// settings. The tables are translations/<Subsystem>.<locale>.json (one flat object of key -> text
// per subsystem and language), compiled into the resources; a language's table is all of its
// files together, and a key lives in exactly one subsystem's file. Add a key to every language at
// once. A key that no
// table holds shows as the key itself; a table that cannot be read is logged and its keys show.
//
// Safe on any thread: the tables are read once and never change; the language setting is read
// once and again after each change (AppSettings::setAppLanguage() tells of it; whatever writes
// the setting otherwise calls languageSettingChanged()).

#include "BrivelApp/AppCore/AppLanguage.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace brivel {

class AppSettings;

struct BrivelL10n {
    // The settings key of the interface language: "english", "russian" or "system".
    static QString languageSettingsKey();  // "settings.appLanguage.v1"
    // The languages that have a table, the development language first.
    static QStringList availableLocales();  // "en", "ru"
    // The resource paths of a language's table files, by name.
    static QStringList tableFiles(const QString& locale);

    // The locale whose table tr() uses now, from the settings: "english" gives "en", "russian"
    // gives "ru"; "system", any other value or none takes the first of the system's preferred
    // languages that has a table, else "en".
    static QString currentLocale();
    // The language setting was written: the next lookup reads it again.
    static void languageSettingChanged();
    // The locale numbers shown to the user are formatted in: the interface language's (English or
    // Russian, as currentLocale() chooses), whatever the desktop's locale. See ShownNumber.
    static QLocale formattingLocale();

    // The text of `key` in the current language; a key without an entry comes back unchanged.
    static QString tr(const QString& key);
    // The text of `key` in `locale` ("en", "ru", or a name such as "pt_BR" whose language is
    // taken); a key that table lacks is looked up in English, then comes back unchanged.
    static QString tr(const QString& key, const QString& locale);

    // tr(key) with printf-style placeholders filled from `arguments`, numbers written with the
    // formatting locale's separators. Placeholders: %d %i %u %ld %lld (integers), %f %.Nf (decimals),
    // %s %@ (texts), %% (a percent sign), and positional forms such as %1$d. A placeholder without
    // an argument stays as written.
    static QString format(const QString& key, const QVariantList& arguments);
    static QString format(const QString& key, const QVariantList& arguments, const QString& locale);
    // The placeholders of `text` filled as format() does, numbers in `numbers`.
    static QString fill(const QString& text, const QVariantList& arguments, QLocale numbers);

    // A key kept for a later lookup, written where it is chosen so that the key-coverage test
    // finds it: BrivelL10n::key("permissions.reason.wayland").
    static QString key(const char* dottedKey) { return QString::fromLatin1(dottedKey); }

    // Stores the language and tells every view to look its texts up again (main thread).
    static void chooseLanguage(AppSettings& settings, AppLanguage language);
};

}  // namespace brivel
