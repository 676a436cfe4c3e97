/*
 * Translations come from JSON tables in Qt resources, one per locale in availableLocales(), all
 * read on the first lookup and kept for the process. currentLocale() maps the stored language
 * setting, else the system's preferred languages, to a locale. tr() returns that table's text for
 * a key, falling back to the key itself.
 */
#include "BrivelApp/Shell/BrivelL10n.h"

#include "EditModel/Json.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSettings>
#include <QtDebug>

#include <map>

namespace brivel {
namespace {

using Table = QHash<QString, QString>;

Table loadTable(const QString& locale) {
    // For example, locale "ru" reads :/Brivel/translations/Localizable.ru.json.
    const QString path = QStringLiteral(":/Brivel/translations/Localizable.%1.json").arg(locale);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("BrivelL10n.loadTable: no table %s", qPrintable(path));
        return {};
    }
    Table table;
    try {
        const QByteArray bytes = file.readAll();
        const Json json = JsonReader::parse(std::string_view(bytes.constData(), size_t(bytes.size())));
        json::expectObject(json, "Localizable");
        for (const auto& [key, text] : json.items()) {
            // An entry whose value is not a string is skipped, while the rest of the table still
            // loads.
            if (text.is_string()) {
                table.insert(QString::fromStdString(key), QString::fromStdString(text.get<std::string>()));
            }
        }
    } catch (const std::exception& error) {
        qWarning("BrivelL10n.loadTable: %s is not readable: %s", qPrintable(path), error.what());
        // An unparsable file, like a missing one, yields an empty table, so every key of that
        // locale comes back unchanged from tr().
        return {};
    }
    return table;
}

// The tables are read once, on first use, and never change afterwards.
const Table& tableFor(const QString& locale) {
    // A function-local static, initialised once on the first lookup; a locale whose file failed
    // still gets an empty entry here.
    static const std::map<QString, Table> tables = [] {
        std::map<QString, Table> loaded;
        for (const QString& available : BrivelL10n::availableLocales()) {
            loaded.emplace(available, loadTable(available));
        }
        return loaded;
    }();
    const auto found = tables.find(locale);
    // at() finds "en" because it is one of availableLocales().
    return found != tables.end() ? found->second : tables.at(QStringLiteral("en"));
}

}  // namespace

QString BrivelL10n::languageSettingsKey() { return QStringLiteral("settings.appLanguage.v1"); }

QStringList BrivelL10n::availableLocales() { return {QStringLiteral("en"), QStringLiteral("ru")}; }

QString BrivelL10n::currentLocale() {
    const QString chosen = QSettings().value(languageSettingsKey()).toString();
    if (chosen == u"english") return QStringLiteral("en");
    if (chosen == u"russian") return QStringLiteral("ru");
    const QStringList available = availableLocales();
    for (const QString& preferred : QLocale::system().uiLanguages()) {
        // Keeps only the primary language subtag, lower-cased: "ru-RU" and "ru_RU" both give "ru",
        // and "en-US" gives "en".
        const QString language = preferred.section(u'-', 0, 0).section(u'_', 0, 0).toLower();
        if (available.contains(language)) return language;
    }
    // No preferred language has a table, so the first locale, "en", is used.
    return available.first();
}

QString BrivelL10n::tr(const QString& key) { return tr(key, currentLocale()); }

QString BrivelL10n::tr(const QString& key, const QString& locale) {
    // value(key, key) returns the key itself when the table has no entry for it.
    return tableFor(locale).value(key, key);
}

}  // namespace brivel
